// A KeyGrabber without a display, for tests: it keeps the grabbed
// combinations, fails the next grab or ungrab on request, and presses a
// combination as the X server would report it.
#pragma once

#include <set>
#include <utility>
#include <string>

#include "platform/key_grabber.h"

namespace tavro::platform::testing {

class FakeKeyGrabber : public KeyGrabber {
 public:
  std::expected<void, std::string> grab(const Accelerator& accelerator) override {
    if (!fail_grab.empty() && fail_grab_times > 0) {
      if (--fail_grab_times == 0) return std::unexpected(std::exchange(fail_grab, {}));
      return std::unexpected(fail_grab);
    }
    grabbed.insert(accelerator);
    return {};
  }
  std::expected<void, std::string> ungrab(const Accelerator& accelerator) override {
    if (!fail_ungrab.empty()) return std::unexpected(std::exchange(fail_ungrab, {}));
    grabbed.erase(accelerator);
    return {};
  }
  void set_handler(Handler handler) override { handler_ = std::move(handler); }

  // Reports `state` of `accelerator` when it is grabbed; false when not.
  bool key(const Accelerator& accelerator, KeyState state) {
    if (!grabbed.contains(accelerator) || !handler_) return false;
    handler_(accelerator, state);
    return true;
  }

  std::set<Accelerator> grabbed;
  std::string fail_grab;    // the next grabs fail with this text,
  int fail_grab_times = 1;  // this many of them
  std::string fail_ungrab;  // the next ungrab fails with this text

 private:
  Handler handler_;
};

}  // namespace tavro::platform::testing
