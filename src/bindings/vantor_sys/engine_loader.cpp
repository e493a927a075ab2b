/*
 * Loads the engine library for batch or stream use and returns it with its entry points, its trace
 * log path and the redirect of the C streams. A folder given by the page is confined first, then
 * the redirect starts, the file is found and its symbols are loaded. Failures come back as text,
 * and whatever `loaded` holds by then is released on return.
 */
#include "bindings/vantor_sys/engine_loader.h"

#include <cstdio>

#include "base/white_space.h"
#include "bindings/vantor_sys/engine_dll.h"
#include "bindings/vantor_sys/engine_trace.h"
#include "bindings/vantor_sys/stdio_redirect.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;

// The steady clock does not jump when the system time is set, so the result is never negative for
// a past start.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The backend name goes only into the trace lines; which library is loaded depends on base and
// plugin_backend_dir.
std::expected<LoadedEngineLibrary, std::string> load_engine_library(LoadPurpose purpose, std::string_view backend,
                                                                    const fs::path& base,
                                                                    const std::optional<std::string>& plugin_backend_dir) {
  const auto started = std::chrono::steady_clock::now();
  const bool batch = purpose == LoadPurpose::batch;
  const std::string prefix = batch ? "" : "stream ";
  LoadedEngineLibrary loaded;
  loaded.trace_log = vantor_trace_log_path(base);
  // Written before anything can fail, so a failed load shows as a start line without its "new
  // done" line.
  engine_trace_write(loaded.trace_log, prefix + "new start backend=" + std::string(backend) +
                                           " basePath=" + base.string() +
                                           " pluginBackendDir=" + plugin_backend_dir.value_or(""));

  // The page's folder is judged before the redirect and the look-up begin.
  std::optional<std::string> backend_dir_text;
  // A blank text leaves backend_dir_text unset, and the resolver then tries the standard folder
  // names.
  if (plugin_backend_dir && !base::is_blank_text(*plugin_backend_dir)) {
    auto confined = confine_plugin_backend_dir(base, *plugin_backend_dir);
    if (!confined) return std::unexpected(std::move(confined.error()));
    backend_dir_text = confined->string();
  }

  loaded.redirect = engine_stdio_redirect(base, loaded.trace_log);
  auto dll = engine_dll_find(engine_backend_dir_resolve(base, backend_dir_text));
  if (!dll) return std::unexpected(std::move(dll.error()));  // the redirect ends with `loaded`
  if (batch) engine_trace_write(loaded.trace_log, "load dll start path=" + dll->string());

  auto entry_points = vantor_symbol_table_load(*dll);
  if (!entry_points) return std::unexpected(std::move(entry_points.error()));
  loaded.entry_points = *entry_points;
  // A null argument flushes all open output streams of the C library, so buffered output is
  // written before the trace lines below.
  std::fflush(nullptr);
  if (batch) engine_trace_write(loaded.trace_log, "load dll done");
  engine_trace_write(loaded.trace_log, prefix + "new done backend=" + std::string(backend) +
                                           " elapsedMs=" + std::to_string(elapsed_ms(started)));
  return loaded;
}

}  // namespace tavro::vantor_sys
