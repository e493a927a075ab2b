#pragma once
// Drives the built engine library through the program's own loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bindings/vantor_sys/symbol_table.h"
#include "fixtures.h"

namespace vantor::testing {

inline const tavro::vantor_sys::VantorEntryPoints& engine() {
  static const auto table = [] {
    tavro::platform::LibrarySearchPath search;
    auto t = tavro::vantor_sys::vantor_symbol_table_load(built_engine_library(), search);
    if (!t) throw std::runtime_error(t.error());
    return *t;
  }();
  return table;
}

// Runtime model files as the build installs them.
inline std::string runtime_model(const char* name) {
  return (std::filesystem::path(TAVRO_BIN_DIR) / "runtime-models" / name).string();
}

struct BatchOutcome {
  int init_code = 0;
  int run_code = 0;
  std::string data, diarization;
};

// vantor_init with the defaults changed by `edit`, one vantor_run, finalize.
inline BatchOutcome transcribe(const std::filesystem::path& audio, const std::function<void(VantorConfig&)>& edit,
                               const char* json_path = nullptr) {
  const auto& e = engine();
  VantorConfig cfg{};
  e.vantor_config_init(&cfg);
  if (edit) edit(cfg);
  BatchOutcome out;
  void* handle = nullptr;
  out.init_code = e.vantor_init(&cfg, &handle);
  if (out.init_code != 0) return out;
  const std::string path = audio.string();
  VantorRunRequest req{path.c_str(), json_path};
  VantorResponse resp{};
  out.run_code = e.vantor_run(handle, &req, &resp, nullptr, nullptr);
  if (resp.data) out.data.assign(resp.data, resp.data_size);
  if (resp.diarization) out.diarization.assign(resp.diarization, resp.diarization_size);
  e.vantor_free_response(&resp);
  e.vantor_finalize(handle);
  return out;
}

struct StreamOutcome {
  int code = 0;  // the first nonzero code of the calls, if any
  std::string text;
  std::string json;
  bool is_final = false;
};

// vantor_stream_create with the defaults changed by `edit`, the 16 kHz audio
// in the front end's half-second batches (accept, process), the end of the
// input, and the final result; destroyed at the end.
inline StreamOutcome stream_through(const std::vector<float>& audio, const std::function<void(VantorStreamConfig&)>& edit) {
  const auto& e = engine();
  VantorStreamConfig cfg{};
  e.vantor_stream_config_init(&cfg);
  if (edit) edit(cfg);
  StreamOutcome out;
  void* handle = nullptr;
  if ((out.code = e.vantor_stream_create(&cfg, &handle)) != 0) return out;
  for (std::size_t at = 0; at < audio.size() && out.code == 0; at += 8000) {
    const auto n = static_cast<int32_t>(std::min<std::size_t>(8000, audio.size() - at));
    out.code = e.vantor_stream_accept_waveform(handle, 16000, audio.data() + at, n);
    if (out.code == 0) out.code = e.vantor_stream_process(handle);
  }
  if (out.code == 0) out.code = e.vantor_stream_input_finished(handle);
  if (out.code == 0) out.code = e.vantor_stream_process(handle);
  VantorStreamResultRecord r{};
  if (out.code == 0 && (out.code = e.vantor_stream_get_result(handle, &r)) == 0) {
    out.text.assign(r.text, r.text_size);
    out.json.assign(r.json, r.json_size);
    out.is_final = r.is_final != 0;
    e.vantor_stream_free_result(&r);
  }
  e.vantor_stream_destroy(handle);
  return out;
}

}  // namespace vantor::testing
