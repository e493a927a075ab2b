/*
 * Passes a stop to the waiting threads and log lines to the caller's callback, each under its own
 * lock.
 */
#include "run_control.h"

namespace vantor {
namespace {

constexpr std::int32_t kLogInfo = 1;

}  // namespace

void RunControl::stop() {
  {
    // Without the lock, a waiter between its check and its sleep could miss the notify.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void RunControl::log(const std::string& line) {
  std::lock_guard lock(log_mutex_);
  if (cb_ != nullptr) cb_(kLogInfo, line.c_str(), user_);
}

void RunControl::close_log() {
  std::lock_guard lock(log_mutex_);
  cb_ = nullptr;
  user_ = nullptr;
}

}  // namespace vantor
