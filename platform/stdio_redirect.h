// Redirecting the process's standard output and standard error (descriptors
// 1 and 2) into files, for libraries that print to the console.
//
// Descriptors 1 and 2 belong to the whole process, so every redirect goes
// through one reference-counted redirector: the descriptors that were in
// force before the first redirect are saved once, descriptors 1 and 2 always
// point at the newest redirect still alive, and releasing the last one
// restores the saved descriptors, whatever order redirects end in.
//
// Guaranteed: the C streams are flushed before every switch. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/mutex.h"

namespace tavro::platform {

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
  Pointed point_at(int fd) REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  std::vector<Entry> active_ GUARDED_BY(mutex_);  // oldest first
  std::uint64_t next_id_ GUARDED_BY(mutex_) = 1;
  int saved_stdout_ GUARDED_BY(mutex_) = -1;
  int saved_stderr_ GUARDED_BY(mutex_) = -1;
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

}  // namespace tavro::platform
