/*
 * Points descriptors 1 and 2 at a fresh log in two steps and hands the result to a guard. The
 * first open of the log starts the redirect, the second takes over its target, and both outcomes
 * go into the log's first line and the trace. A failed second open is traced but keeps the first
 * redirect.
 */
#include "bindings/vantor_sys/stdio_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "bindings/vantor_sys/engine_trace.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

// The log is open twice, each time with its own file offset; O_APPEND keeps one from writing over
// the other.
int open_log(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

std::optional<platform::StdioRedirectGuard> engine_stdio_redirect(const fs::path& base, const fs::path& trace_log,
                                                        std::chrono::system_clock::time_point now,
                                                                  platform::StdioRedirector& redirector) {
  const fs::path dir = base / "logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    engine_trace_write(trace_log, "stdio redirect skipped createDirError=" + ec.message());
    return std::nullopt;
  }
  // Two redirects begun in the same millisecond get the same name and then append to one file.
  const std::string ms = std::to_string(base::unix_millis_at(now));
  const fs::path path = dir / ("vantor-native-stdio-" + ms + ".log");

  const int first = open_log(path);
  if (first < 0) {
    engine_trace_write(trace_log, "stdio redirect skipped openError=" + errno_text(errno));
    return std::nullopt;
  }
  platform::StdioRedirector::Pointed system{};
  const std::uint64_t id = redirector.begin(first, system);

  // Stays false, false when the second open fails, so the lines below report that step as not
  // done.
  platform::StdioRedirector::Pointed crt{false, false};
  std::optional<int> second;
  if (const int fd = open_log(path); fd < 0) {
    engine_trace_write(trace_log, "crt stdio redirect skipped openError=" + errno_text(errno));
  } else {
    second = fd;
    crt = redirector.retarget(id, fd);
  }

  const std::string first_line = ms + " vantor native stdio log initialized stdoutOk=" + flag(system.stdout_ok) +
                                 " stderrOk=" + flag(system.stderr_ok) + " crtStdoutOk=" + flag(crt.stdout_ok) +
                                 " crtStderrOk=" + flag(crt.stderr_ok) + "\n";
  // Written only now because it needs the flags of both steps, and straight to the descriptor, so
  // it arrives even if neither standard stream was redirected.
  [[maybe_unused]] auto written = ::write(first, first_line.data(), first_line.size());
  engine_trace_write(trace_log, "stdio redirect enabled path=" + path.string() + " stdoutOk=" +
                                    flag(system.stdout_ok) + " stderrOk=" + flag(system.stderr_ok) +
                                    " crtStdoutOk=" + flag(crt.stdout_ok) + " crtStderrOk=" + flag(crt.stderr_ok));

  // Built before the check so that the early return also releases the redirect and its descriptors
  // through the guard's destructor.
  platform::StdioRedirectGuard guard(redirector, id, first, second);
  if (!(system.stdout_ok || system.stderr_ok || crt.stdout_ok || crt.stderr_ok)) return std::nullopt;
  return guard;
}

}  // namespace tavro::vantor_sys
