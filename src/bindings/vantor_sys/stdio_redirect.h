#pragma once
// Sends the process's standard output and standard error into a log file
// (<base>/logs/vantor-native-stdio-<ms>.log) while an engine instance lives,
// so the engine's console prints are kept.
//
// Descriptors 1 and 2 belong to the whole process, so every redirect goes
// through one reference-counted redirector: the descriptors that were in
// force before the first redirect are saved once, descriptors 1 and 2 always
// point at the log of the newest redirect still alive, and releasing the last
// one restores the saved descriptors, whatever order redirects end in.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace tavro::vantor_sys {

class StdioRedirector {
 public:
  struct Pointed {
    bool stdout_ok;
    bool stderr_ok;
  };

  // Makes fd the target of descriptors 1 and 2 for a new redirect and returns
  // its id; reports whether each dup2 succeeded.
  std::uint64_t begin(int fd, Pointed& pointed);
  // Switches an active redirect to another descriptor of its log.
  Pointed retarget(std::uint64_t id, int fd);
  // Ends a redirect: descriptors 1 and 2 go to the newest redirect left, or
  // back to the saved descriptors when none is left.
  void end(std::uint64_t id);
  // Number of active redirects.
  std::size_t active() const;

 private:
  struct Entry {
    std::uint64_t id;
    int fd;
  };
  Pointed point_at(int fd);  // under mutex_

  mutable std::mutex mutex_;
  std::vector<Entry> active_;  // oldest first
  std::uint64_t next_id_ = 1;
  int saved_stdout_ = -1, saved_stderr_ = -1;
};

// The redirector of this process.
StdioRedirector& process_stdio_redirector();

// One redirect; releasing it (destruction) flushes the C streams, ends the
// redirect and closes the log's descriptors. Move-only.
class StdioRedirectGuard {
 public:
  StdioRedirectGuard(StdioRedirector& redirector, std::uint64_t id, int log_fd, std::optional<int> second_fd);
  StdioRedirectGuard(StdioRedirectGuard&& other) noexcept;
  StdioRedirectGuard& operator=(StdioRedirectGuard&& other) noexcept;
  StdioRedirectGuard(const StdioRedirectGuard&) = delete;
  StdioRedirectGuard& operator=(const StdioRedirectGuard&) = delete;
  ~StdioRedirectGuard();

  void release();

 private:
  StdioRedirector* redirector_;
  std::uint64_t id_;
  int log_fd_;
  std::optional<int> second_fd_;  // the log's second descriptor, owned when set
};

// Starts a redirect into a new log under <base>/logs, writing its first line
// "<ms> vantor native stdio log initialized stdoutOk=… stderrOk=…
// crtStdoutOk=… crtStderrOk=…" and tracing each outcome to trace_log. The
// log is opened twice: the first descriptor carries the redirect, the second
// (when it opens) replaces it on descriptors 1 and 2 and gives the crt flags.
// Nothing when the folder or the file cannot be made, or no descriptor could
// be pointed at the log.
std::optional<StdioRedirectGuard> engine_stdio_redirect(
    const std::filesystem::path& base, const std::filesystem::path& trace_log,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
    StdioRedirector& redirector = process_stdio_redirector());

}  // namespace tavro::vantor_sys
