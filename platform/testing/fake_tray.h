// A tray icon without a notification area, for tests: it keeps its spec
// and lets a test click it and pick a menu item as a user would.
#pragma once

#include "platform/tray.h"

namespace tavro::platform::testing {

class FakeTray : public TrayIcon {
 public:
  explicit FakeTray(TraySpec spec) : spec(std::move(spec)) {}
  const std::string& id() const override { return spec.id; }

  void icon_event(const TrayIconEvent& event) {
    if (spec.on_icon) spec.on_icon(event);
  }
  // A click with `button`: its press, then its release.
  void click(TrayButton button) {
    icon_event({TrayIconEvent::Kind::Click, button, TrayButtonState::Down});
    icon_event({TrayIconEvent::Kind::Click, button, TrayButtonState::Up});
  }
  // Picks the menu item `id`; false when the menu has no such enabled item.
  bool select(const std::string& id) {
    for (const auto& item : spec.menu) {
      if (item.id != id || !item.enabled) continue;
      if (spec.on_menu) spec.on_menu(id);
      return true;
    }
    return false;
  }

  TraySpec spec;
};

}  // namespace tavro::platform::testing
