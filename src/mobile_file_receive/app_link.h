// AppLink: the receiver's hold on the window shell for its events. The
// service's threads (accept, connections) outlive commands and may outlive a
// runtime, so they share this link instead of a reference to the shell; the
// service cuts it when it goes, and from then on emits are dropped.
//
// Guaranteed: emit() never blocks (the shell posts to its main loop) and
// never fails: the shell's emit has no failure, so the receiver's "emit …
// failed" errors cannot occur on this shell. Any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "shell/app_handle.h"

namespace tavro::mobile_file_receive {

class AppLink {
 public:
  // Points the link at `app` (every start does; it is the same shell).
  void bind(shell::AppHandle& app) {
    std::lock_guard lock(mutex_);
    app_ = &app;
  }
  // From now on nothing reaches the shell.
  void cut() {
    std::lock_guard lock(mutex_);
    app_ = nullptr;
  }
  void emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(mutex_);
    if (app_) app_->emit(event, std::move(payload_json));
  }

 private:
  std::mutex mutex_;
  shell::AppHandle* app_ = nullptr;
};

}  // namespace tavro::mobile_file_receive
