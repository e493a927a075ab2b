/*
 * Takes one file through the engine's whole life, from configuration to finalising, and hands back
 * copies of its output with the cost of the run alone. The peer library's entry points, once
 * loaded, can go through the same function.
 */
#include "library_run.h"

#include <cstdlib>
#include <stdexcept>

namespace wer {

BatchReply run_library_batch(const tavro::vantor_sys::VantorEntryPoints& e, const std::string& path,
                             const std::function<void(VantorConfig&)>& edit) {
  VantorConfig cfg{};
  e.vantor_config_init(&cfg);
  // After the defaults, which would otherwise overwrite the caller's changes.
  if (edit) edit(cfg);
  void* handle = nullptr;
  if (e.vantor_init(&cfg, &handle) != 0) throw std::runtime_error("vantor_init failed");
  VantorRunRequest req{path.c_str(), nullptr};
  VantorResponse resp{};
  CpuMeter meter;
  const int code = e.vantor_run(handle, &req, &resp, nullptr, nullptr);
  BatchReply reply;
  reply.cost = meter.stop();
  // Copied by size before the response is freed below.
  if (code == 0) {
    reply.data.assign(resp.data, resp.data_size);
    reply.diarization.assign(resp.diarization, resp.diarization_size);
  }
  e.vantor_free_response(&resp);
  e.vantor_finalize(handle);
  // Thrown only after response and handle are released, so a failed run leaks neither.
  if (code != 0) throw std::runtime_error("vantor_run failed on " + path);
  return reply;
}

std::expected<std::optional<tavro::vantor_sys::VantorEntryPoints>, std::string> load_peer_library() {
  const char* path = std::getenv("VANTOR_PEER_LIBRARY");
  if (path == nullptr || *path == '\0') return std::nullopt;
  auto loaded = tavro::vantor_sys::vantor_symbol_table_load(path);
  if (!loaded) return std::unexpected(loaded.error());
  return *loaded;
}

}  // namespace wer
