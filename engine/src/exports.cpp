// The library's 18 entry points. Each one checks its arguments and its
// handle, turns every exception into VANTOR_RUNTIME_ERROR and hands the work
// to the engine objects; nothing else leaves the library.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "batch_engine.h"
#include "config_defaults.h"
#include "live_handles.h"
#include "record_dump.h"
#include "stream_engine.h"
#include "vantor_abi.h"

namespace {

using vantor::BatchEngine;
using vantor::StreamEngine;

// The library's one table of live handles, made on first use and kept for the
// life of the process (a call may come from any thread at any time).
vantor::LiveHandles<BatchEngine, StreamEngine>& handles() {
  // Allocated and never deleted, so no destructor runs at process exit while another thread may
  // still be inside a call. The language makes the first initialisation of a local static
  // thread-safe.
  static auto* table = new vantor::LiveHandles<BatchEngine, StreamEngine>();
  return *table;
}

// Runs f and returns its code. An exception must not cross into a C caller, and since the function
// is noexcept, one that slipped past the catch would end the process.
template <typename F>
int32_t guarded(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return VANTOR_RUNTIME_ERROR;
  }
}

// A stream call: forced codes first, then the work.
template <typename F>
int32_t on_stream(void* handle, const char* entry, F&& f) noexcept {
  return guarded([&]() -> int32_t {
    // This shared pointer keeps the stream alive until the call returns, even if another thread
    // destroys the handle meanwhile. The lookup comes before the forced codes, so a stale handle
    // gives VANTOR_INVALID_PARAM whatever is forced.
    const std::shared_ptr<StreamEngine> s = handles().find<StreamEngine>(handle);
    if (s == nullptr) return VANTOR_INVALID_PARAM;
    if (auto code = s->hooks().forced(entry)) return *code;
    return f(*s);
  });
}

// The newline is joined on first so that one fputs writes the whole line, and lines printed from
// several threads do not mix.
void console(std::FILE* stream, const std::string& line) { std::fputs((line + "\n").c_str(), stream); }

}  // namespace

extern "C" {

void vantor_config_init(VantorConfig* cfg) {
  if (cfg != nullptr) vantor::fill_config_defaults(*cfg);
}

void vantor_stream_config_init(VantorStreamConfig* cfg) {
  if (cfg != nullptr) vantor::fill_stream_config_defaults(*cfg);
}

void vantor_stream_buffer_info_init(VantorStreamBufferInfoRecord* info) {
  if (info != nullptr) {
    *info = VantorStreamBufferInfoRecord{};
    // Set after the reset, which would otherwise clear it.
    info->struct_size = VANTOR_STREAM_BUFFER_INFO_SIZE;
  }
}

// Creates a batch engine and writes its handle only on success; on any failure *handle_out is left
// as it was. The hooks are read from the environment once here and then belong to the engine, so
// later changes to the environment do not reach it.
int32_t vantor_init(const VantorConfig* cfg, void** handle_out) {
  return guarded([&]() -> int32_t {
    if (cfg == nullptr || handle_out == nullptr) return VANTOR_INVALID_PARAM;
    auto hooks = vantor::TestHooks::from_environment();
    if (!hooks.record_dump_path.empty()) vantor::dump_config(hooks.record_dump_path, *cfg);
    if (hooks.init_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hooks.init_delay_ms));
    if (auto code = hooks.forced("vantor_init")) return *code;
    // The hooks come before this check, so a record of the wrong size is still dumped, and a
    // forced code wins over the refusal.
    if (cfg->struct_size != VANTOR_CONFIG_SIZE) return VANTOR_INVALID_PARAM;
    auto setup = vantor::make_engine_setup(vantor::engine_request_from(*cfg));
    if (!setup) {
      console(stderr, "[vantor] init failed: " + setup.error().reason);
      return setup.error().code;
    }
    // Name and language must be read here, before setup is moved into the engine below.
    console(stdout, "[vantor] init backend=" + std::string(setup->recognizer->name()) + " language=" + setup->language);
    *handle_out = handles().add(std::make_shared<BatchEngine>(std::move(*setup), std::move(hooks)));
    return VANTOR_OK;
  });
}

int32_t vantor_stop(void* handle) {
  return guarded([&]() -> int32_t {
    // Holding the engine here lets a stop and a finalize arrive at the same moment without the
    // engine vanishing under either.
    const std::shared_ptr<BatchEngine> e = handles().find<BatchEngine>(handle);
    return e == nullptr ? VANTOR_INVALID_PARAM : e->stop();
  });
}

// Refuses stale handles and null arguments before resp is touched. Only the callback may be null
// here. Codes forced for this entry are left to the engine, which received the hooks at init.
int32_t vantor_run(void* handle, const VantorRunRequest* req, VantorResponse* resp, VantorLogCallback cb, void* user) {
  return guarded([&]() -> int32_t {
    const std::shared_ptr<BatchEngine> e = handles().find<BatchEngine>(handle);
    if (e == nullptr || req == nullptr || resp == nullptr || req->audio_path == nullptr) return VANTOR_INVALID_PARAM;
    return e->run(*req, *resp, cb, user);
  });
}

void vantor_free_response(VantorResponse* resp) {
  if (resp != nullptr) vantor::free_batch_response(*resp);
}

// Taking the handle out of the table comes first, so no new call can find the engine when it is
// retired. A second finalize finds nothing and does nothing. The code from guarded is dropped
// because the caller gets none.
void vantor_finalize(void* handle) {
  guarded([&]() -> int32_t {
    // A run still going on keeps the engine alive until it returns; it is
    // stopped, since its handle can no longer reach it.
    if (const std::shared_ptr<BatchEngine> e = handles().take<BatchEngine>(handle)) e->retire();
    return VANTOR_OK;
  });
}

int32_t vantor_stream_create(const VantorStreamConfig* cfg, void** handle_out) {
  return guarded([&]() -> int32_t {
    if (cfg == nullptr || handle_out == nullptr) return VANTOR_INVALID_PARAM;
    auto hooks = vantor::TestHooks::from_environment();
    if (!hooks.record_dump_path.empty()) vantor::dump_stream_config(hooks.record_dump_path, *cfg);
    if (auto code = hooks.forced("vantor_stream_create")) return *code;
    // Stream settings are checked before the setup is made, so a bad setting is refused without
    // reading a model.
    const auto settings = vantor::stream_settings_from(*cfg);
    if (!settings) {
      console(stderr, "[vantor] stream create failed: " + settings.error().reason);
      return settings.error().code;
    }
    auto setup = vantor::make_engine_setup(vantor::engine_request_from(*cfg));
    if (!setup) {
      console(stderr, "[vantor] stream create failed: " + setup.error().reason);
      return setup.error().code;
    }
    console(stdout, "[vantor] stream create backend=" + std::string(setup->recognizer->name()) +
                        " language=" + setup->language);
    *handle_out = handles().add(std::make_shared<StreamEngine>(std::move(*setup), *settings, std::move(hooks)));
    return VANTOR_OK;
  });
}

// Differs from the try variant only in the last flag passed to accept and in the entry name, which
// lets a code be forced for one of them alone.
int32_t vantor_stream_accept_waveform(void* handle, int32_t sample_rate, const float* samples, int32_t count) {
  return on_stream(handle, "vantor_stream_accept_waveform",
                   [&](StreamEngine& s) { return s.accept(sample_rate, samples, count, false); });
}

int32_t vantor_stream_try_accept_waveform(void* handle, int32_t sample_rate, const float* samples, int32_t count) {
  return on_stream(handle, "vantor_stream_try_accept_waveform",
                   [&](StreamEngine& s) { return s.accept(sample_rate, samples, count, true); });
}

int32_t vantor_stream_process(void* handle) {
  return on_stream(handle, "vantor_stream_process", [](StreamEngine& s) { return s.process(); });
}

int32_t vantor_stream_get_result(void* handle, VantorStreamResultRecord* out) {
  // Checked ahead of on_stream, so a null record is refused even when a code is forced for this
  // entry.
  if (out == nullptr) return VANTOR_INVALID_PARAM;
  return on_stream(handle, "vantor_stream_get_result", [&](StreamEngine& s) { return s.result(*out); });
}

int32_t vantor_stream_get_buffer_info(void* handle, VantorStreamBufferInfoRecord* info) {
  if (info == nullptr) return VANTOR_INVALID_PARAM;
  return on_stream(handle, "vantor_stream_get_buffer_info", [&](StreamEngine& s) { return s.buffer_info(*info); });
}

int32_t vantor_stream_input_finished(void* handle) {
  return on_stream(handle, "vantor_stream_input_finished", [](StreamEngine& s) { return s.input_finished(); });
}

int32_t vantor_stream_reset(void* handle) {
  return on_stream(handle, "vantor_stream_reset", [](StreamEngine& s) { return s.reset(); });
}

void vantor_stream_free_result(VantorStreamResultRecord* out) {
  if (out != nullptr) vantor::free_stream_result(*out);
}

#ifndef VANTOR_OMIT_STREAM_DESTROY
// Like vantor_finalize, this removes the handle first and then shuts the stream down, so later
// calls with it get VANTOR_INVALID_PARAM. Builds that define VANTOR_OMIT_STREAM_DESTROY lack this
// entry point.
void vantor_stream_destroy(void* handle) {
  guarded([&]() -> int32_t {
    // Calls still waiting on the stream return VANTOR_STOPPED; the last of
    // them releases it.
    if (const std::shared_ptr<StreamEngine> s = handles().take<StreamEngine>(handle)) s->shut_down();
    return VANTOR_OK;
  });
}
#endif

}  // extern "C"
