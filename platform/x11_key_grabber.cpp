#include "platform/x11_key_grabber.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <array>
#include <map>

#include <fmt/format.h>

namespace tavro::platform {
namespace {

// Lock modifiers that must not change what a combination means: Caps Lock,
// Num Lock (Mod2 on every common layout).
constexpr std::array<unsigned, 4> kLockStates{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned x_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

struct Grab {
  KeyCode keycode;
  unsigned mask;
  bool pressed = false;
};

class X11KeyGrabber : public KeyGrabber {
 public:
  X11KeyGrabber(GdkDisplay* display, Display* xdisplay)
      : display_(display), xdisplay_(xdisplay), root_(DefaultRootWindow(xdisplay)) {
    // A held key then repeats presses only, without releases in between.
    XkbSetDetectableAutoRepeat(xdisplay_, True, nullptr);
    gdk_window_add_filter(nullptr, &X11KeyGrabber::filter, this);
  }
  ~X11KeyGrabber() override {
    gdk_window_remove_filter(nullptr, &X11KeyGrabber::filter, this);
    for (const auto& [accelerator, grab] : grabs_) release(grab);
  }

  std::expected<void, std::string> grab(const Accelerator& accelerator) override {
    if (grabs_.contains(accelerator)) return {};
    const KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay_, keysym);
    if (keycode == 0)
      return std::unexpected(fmt::format("the key {} has no key code on this keyboard", accelerator.keysym));
    Grab grab{keycode, x_modifiers(accelerator.modifiers)};
    // Another client's grab of the same combination is refused with BadAccess,
    // which arrives as an error event: trap it and wait for it.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned lock : kLockStates)
      XGrabKey(xdisplay_, keycode, grab.mask | lock, root_, False, GrabModeAsync, GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) {
      release(grab);
      if (error == BadAccess) return std::unexpected(std::string("another program holds this key combination"));
      return std::unexpected(fmt::format("the X server refused the key grab (error {})", error));
    }
    grabs_.emplace(accelerator, grab);
    return {};
  }

  std::expected<void, std::string> ungrab(const Accelerator& accelerator) override {
    auto it = grabs_.find(accelerator);
    if (it == grabs_.end()) return {};
    release(it->second);
    grabs_.erase(it);
    return {};
  }

  void set_handler(Handler handler) override { handler_ = std::move(handler); }

 private:
  void release(const Grab& grab) {
    gdk_x11_display_error_trap_push(display_);
    for (unsigned lock : kLockStates) XUngrabKey(xdisplay_, grab.keycode, grab.mask | lock, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer self) {
    auto* grabber = static_cast<X11KeyGrabber*>(self);
    auto* event = static_cast<XEvent*>(raw);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (event->xkey.window != grabber->root_) return GDK_FILTER_CONTINUE;
    const bool press = event->type == KeyPress;
    const unsigned mask = event->xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (auto& [accelerator, grab] : grabber->grabs_) {
      if (grab.keycode != event->xkey.keycode) continue;
      // A release belongs to the held combination whatever modifiers were
      // let go first; a press must match them.
      if (press ? grab.mask != mask : !grab.pressed) continue;
      if (press && grab.pressed) return GDK_FILTER_REMOVE;  // a repeat of a held key
      grab.pressed = press;
      // The handler may ungrab this very combination: it gets its own copy.
      const Accelerator fired = accelerator;
      if (grabber->handler_) grabber->handler_(fired, press ? KeyState::Pressed : KeyState::Released);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* display_;
  Display* xdisplay_;
  Window root_;
  std::map<Accelerator, Grab> grabs_;
  Handler handler_;
};

}  // namespace

std::expected<std::unique_ptr<KeyGrabber>, std::string> make_x11_key_grabber() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::unexpected(std::string("no display is open"));
  if (!GDK_IS_X11_DISPLAY(display))
    return std::unexpected(std::string("global shortcuts need an X11 display"));
  return std::make_unique<X11KeyGrabber>(display, GDK_DISPLAY_XDISPLAY(display));
}

}  // namespace tavro::platform
