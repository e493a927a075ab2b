/*
 * Keeps a list of live redirects under one mutex and moves descriptors 1 and 2 with dup2 as
 * redirects begin, change descriptor or end. A guard holds one entry's id together with the log
 * descriptors it must close, and its release() leads back into end(). A descriptor has to stay
 * open while its entry is listed, because end() may point the outputs at it again.
 */
#include "platform/stdio_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tavro::platform {
namespace {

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
  base::MutexLock lock(mutex_);
  if (active_.empty()) {
    // The copy is close-on-exec, so programs started later do not inherit it. A closed descriptor
    // 1 makes fcntl return -1, which restore() reads as closed.
    saved_stdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    saved_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  }
  // Text still buffered by stdio belongs to the previous target, so it is written out before dup2
  // changes where it would go.
  std::fflush(nullptr);
  pointed = point_at(fd);
  active_.push_back({next_id_, fd});
  return next_id_++;
}

StdioRedirector::Pointed StdioRedirector::retarget(std::uint64_t id, int fd) {
  base::MutexLock lock(mutex_);
  auto it = std::find_if(active_.begin(), active_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == active_.end()) return {false, false};
  // Stored even when a newer redirect is in force, since end() takes the descriptor from here once
  // this entry becomes the newest.
  it->fd = fd;
  std::fflush(nullptr);
  // Only the newest redirect owns descriptors 1 and 2 right now; an older one
  // gets them back when the newer ones end.
  if (std::next(it) != active_.end()) return {true, true};
  return point_at(fd);
}

void StdioRedirector::end(std::uint64_t id) {
  base::MutexLock lock(mutex_);
  auto it = std::find_if(active_.begin(), active_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == active_.end()) return;
  // Worked out before erase() invalidates the iterator. With A, B and C active, ending B moves
  // nothing, and ending C then points the outputs at A.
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
  base::MutexLock lock(mutex_);
  return active_.size();
}

StdioRedirector& process_stdio_redirector() {
  static StdioRedirector redirector;
  return redirector;
}

StdioRedirectGuard::StdioRedirectGuard(StdioRedirector& redirector, std::uint64_t id, int log_fd,
                                       std::optional<int> second_fd)
    : redirector_(&redirector), id_(id), log_fd_(log_fd), second_fd_(second_fd) {}

// The null redirector_ left in `other` makes its release() return at once, so the redirect ends
// once and each descriptor has one owner.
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
  // Ended before the closes below, so that no listed entry names a descriptor number the system
  // could already have reused.
  redirector_->end(id_);  // flushes the C streams first
  if (second_fd_) ::close(*second_fd_);
  ::close(log_fd_);
  redirector_ = nullptr;
  second_fd_.reset();
  log_fd_ = -1;
}

}  // namespace tavro::platform
