#pragma once
// Sends the process's standard output and standard error into a log file
// (<base>/logs/vantor-native-stdio-<ms>.log) while an engine instance lives,
// so the engine's console prints are kept.
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/stdio_redirect.h"

namespace tavro::vantor_sys {

// Starts a redirect into a new log under <base>/logs, writing its first line
// "<ms> vantor native stdio log initialized stdoutOk=… stderrOk=…
// crtStdoutOk=… crtStderrOk=…" and tracing each outcome to trace_log. The
// log is opened twice: the first descriptor carries the redirect, the second
// (when it opens) replaces it on descriptors 1 and 2 and gives the crt flags.
// Nothing when the folder or the file cannot be made, or no descriptor could
// be pointed at the log.
std::optional<platform::StdioRedirectGuard> engine_stdio_redirect(
    const std::filesystem::path& base, const std::filesystem::path& trace_log,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
    platform::StdioRedirector& redirector = platform::process_stdio_redirector());

}  // namespace tavro::vantor_sys
