#include "bindings/vantor_sys/stdio_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "bindings/vantor_sys/engine_trace.h"
#include "lib/clock.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

int open_log(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Puts `saved` back onto `target` and closes it; a descriptor that was closed
// before the redirect (saved < 0) is closed again.
void restore(int saved, int target) {
  if (saved >= 0) {
    ::dup2(saved, target);
    ::close(saved);
  } else {
    ::close(target);
  }
}

}  // namespace

StdioRedirector::Pointed StdioRedirector::point_at(int fd) {
  return {::dup2(fd, STDOUT_FILENO) >= 0, ::dup2(fd, STDERR_FILENO) >= 0};
}

std::uint64_t StdioRedirector::begin(int fd, Pointed& pointed) {
  std::lock_guard lock(mutex_);
  if (active_.empty()) {
    saved_stdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    saved_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  }
  std::fflush(nullptr);
  pointed = point_at(fd);
  active_.push_back({next_id_, fd});
  return next_id_++;
}

StdioRedirector::Pointed StdioRedirector::retarget(std::uint64_t id, int fd) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(active_.begin(), active_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == active_.end()) return {false, false};
  it->fd = fd;
  std::fflush(nullptr);
  // Only the newest redirect owns descriptors 1 and 2 right now; an older one
  // gets them back when the newer ones end.
  if (std::next(it) != active_.end()) return {true, true};
  return point_at(fd);
}

void StdioRedirector::end(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(active_.begin(), active_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == active_.end()) return;
  const bool was_newest = std::next(it) == active_.end();
  active_.erase(it);
  std::fflush(nullptr);
  if (active_.empty()) {
    restore(saved_stdout_, STDOUT_FILENO);
    restore(saved_stderr_, STDERR_FILENO);
    saved_stdout_ = saved_stderr_ = -1;
  } else if (was_newest) {
    point_at(active_.back().fd);
  }
}

std::size_t StdioRedirector::active() const {
  std::lock_guard lock(mutex_);
  return active_.size();
}

StdioRedirector& process_stdio_redirector() {
  static StdioRedirector redirector;
  return redirector;
}

StdioRedirectGuard::StdioRedirectGuard(StdioRedirector& redirector, std::uint64_t id, int log_fd,
                                       std::optional<int> second_fd)
    : redirector_(&redirector), id_(id), log_fd_(log_fd), second_fd_(second_fd) {}

StdioRedirectGuard::StdioRedirectGuard(StdioRedirectGuard&& other) noexcept
    : redirector_(std::exchange(other.redirector_, nullptr)),
      id_(other.id_),
      log_fd_(std::exchange(other.log_fd_, -1)),
      second_fd_(std::exchange(other.second_fd_, std::nullopt)) {}

StdioRedirectGuard& StdioRedirectGuard::operator=(StdioRedirectGuard&& other) noexcept {
  if (this != &other) {
    release();
    redirector_ = std::exchange(other.redirector_, nullptr);
    id_ = other.id_;
    log_fd_ = std::exchange(other.log_fd_, -1);
    second_fd_ = std::exchange(other.second_fd_, std::nullopt);
  }
  return *this;
}

StdioRedirectGuard::~StdioRedirectGuard() { release(); }

void StdioRedirectGuard::release() {
  if (redirector_ == nullptr) return;
  redirector_->end(id_);  // flushes the C streams first
  if (second_fd_) ::close(*second_fd_);
  ::close(log_fd_);
  redirector_ = nullptr;
  second_fd_.reset();
  log_fd_ = -1;
}

std::optional<StdioRedirectGuard> engine_stdio_redirect(const fs::path& base, const fs::path& trace_log,
                                                        std::chrono::system_clock::time_point now,
                                                        StdioRedirector& redirector) {
  const fs::path dir = base / "logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    engine_trace_write(trace_log, "stdio redirect skipped createDirError=" + ec.message());
    return std::nullopt;
  }
  const std::string ms = std::to_string(tavro::unix_millis_at(now));
  const fs::path path = dir / ("vantor-native-stdio-" + ms + ".log");

  const int first = open_log(path);
  if (first < 0) {
    engine_trace_write(trace_log, "stdio redirect skipped openError=" + errno_text(errno));
    return std::nullopt;
  }
  StdioRedirector::Pointed system{};
  const std::uint64_t id = redirector.begin(first, system);

  StdioRedirector::Pointed crt{false, false};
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
  [[maybe_unused]] auto written = ::write(first, first_line.data(), first_line.size());
  engine_trace_write(trace_log, "stdio redirect enabled path=" + path.string() + " stdoutOk=" +
                                    flag(system.stdout_ok) + " stderrOk=" + flag(system.stderr_ok) +
                                    " crtStdoutOk=" + flag(crt.stdout_ok) + " crtStderrOk=" + flag(crt.stderr_ok));

  StdioRedirectGuard guard(redirector, id, first, second);
  if (!(system.stdout_ok || system.stderr_ok || crt.stdout_ok || crt.stderr_ok)) return std::nullopt;
  return guard;
}

}  // namespace tavro::vantor_sys
