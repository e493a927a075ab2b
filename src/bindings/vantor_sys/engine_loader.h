#pragma once
// Loading the engine library for one batch instance or one stream: the
// loaded-library record that each instance holds, and the two loaders that
// make it (back-end folder, library file, standard-output redirect, entry
// points, trace lines).
//
// Guaranteed: every load makes a record of its own with a redirect of its
// own, also when another instance already holds the same library; the
// library itself is never unloaded. A failed load has released its redirect
// (descriptors 1 and 2 are back as they were) before it returns.
// Thread rule: any thread; two loads may run at once. No lock is taken.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/vantor_sys/symbol_table.h"
#include "platform/stdio_redirect.h"

namespace tavro::vantor_sys {

// What a batch instance and a stream share. Releasing it ends the redirect
// (the standard descriptors return to what they were when it began).
struct LoadedEngineLibrary {
  std::filesystem::path trace_log;  // <exe>/logs/vantor-ffi-trace.log
  std::optional<platform::StdioRedirectGuard> redirect;
  VantorEntryPoints entry_points;
};

// Which of the two loaders runs: their trace lines differ.
enum class LoadPurpose { batch, stream };

// Loads the library for `purpose`. `backend` (the back end's log name,
// "Cpu", "Vulkan" or "Apple") only goes into the trace lines. A
// pluginBackendDir with a non-blank text must lie inside base/plugins
// (confine_plugin_backend_dir) and is refused before anything is loaded or
// redirected; otherwise the back-end folder is chosen under base/plugins/vantor.
// Trace lines: "new start backend=… basePath=… pluginBackendDir=…",
// "load dll start path=…", "load dll done", "new done backend=…
// elapsedMs=…"; a stream writes "stream new start …" and "stream new done …"
// and no "load dll" lines. Errors: the texts of confine_plugin_backend_dir,
// engine_dll_find and vantor_symbol_table_load, unchanged.
std::expected<LoadedEngineLibrary, std::string> load_engine_library(LoadPurpose purpose, std::string_view backend,
                                                                    const std::filesystem::path& base,
                                                                    const std::optional<std::string>& plugin_backend_dir);

inline std::expected<LoadedEngineLibrary, std::string> engine_load(std::string_view backend,
                                                                   const std::filesystem::path& base,
                                                                   const std::optional<std::string>& plugin_backend_dir) {
  return load_engine_library(LoadPurpose::batch, backend, base, plugin_backend_dir);
}

inline std::expected<LoadedEngineLibrary, std::string> engine_stream_load(
    std::string_view backend, const std::filesystem::path& base, const std::optional<std::string>& plugin_backend_dir) {
  return load_engine_library(LoadPurpose::stream, backend, base, plugin_backend_dir);
}

// Whole milliseconds since `start` on the monotonic clock.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point start);

}  // namespace tavro::vantor_sys
