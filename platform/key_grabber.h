// KeyGrabber: system-wide key combinations for this program, pressed while
// any program has the focus. X11 gives them by a passive key grab on the
// root window (make_x11_key_grabber, in the toolkit part of this layer).
//
// Guaranteed: a grabbed combination is reported on every press and every
// release, whatever the state of Caps Lock and Num Lock; a key held down
// reports one press. Errors are one line of text.
// Thread rule: main thread only (the toolkit's event loop delivers the
// key events there, and the handler runs there).
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/accelerator.h"

namespace tavro::platform {

enum class KeyState { Pressed, Released };

class KeyGrabber {
 public:
  using Handler = std::function<void(const Accelerator&, KeyState)>;
  virtual ~KeyGrabber() = default;

  // Fails when the key has no key code on this keyboard or another program
  // holds the combination; nothing stays grabbed then.
  virtual std::expected<void, std::string> grab(const Accelerator& accelerator) = 0;
  virtual std::expected<void, std::string> ungrab(const Accelerator& accelerator) = 0;
  // Receives the presses and releases of every grabbed combination.
  virtual void set_handler(Handler handler) = 0;
};

}  // namespace tavro::platform
