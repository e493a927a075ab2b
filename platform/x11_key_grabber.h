// The X11 key grabber over the toolkit's display connection: XGrabKey on
// the root window for each combination, with the lock modifiers (Caps Lock,
// Num Lock) in every state, and a GDK event filter that reports them.
#pragma once

#include <memory>

#include "platform/key_grabber.h"

namespace tavro::platform {

// Needs the toolkit initialised on an X11 display; fails with a text
// otherwise (a Wayland session has no global key grab).
std::expected<std::unique_ptr<KeyGrabber>, std::string> make_x11_key_grabber();

}  // namespace tavro::platform
