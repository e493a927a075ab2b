#pragma once
// Drives the built engine library through the program's own loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace vantor::testing
