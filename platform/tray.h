// TrayIcon: an icon in the desktop's notification area with a menu.
// make_status_icon_tray (the toolkit part of this layer) draws it with
// GtkStatusIcon, which an XEmbed tray host (a panel, trayer) shows.
//
// Guaranteed: the handlers run on the main thread, from the toolkit's event
// loop. Destroying the icon removes it from the notification area.
// Not guaranteed: pointer enter, move and leave: GtkStatusIcon reports only
// clicks, so those kinds are never reported by it.
// Thread rule: main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavro::platform {

enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Down, Up };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  TrayButton button = TrayButton::Left;
  TrayButtonState state = TrayButtonState::Up;  // Click only
  double x = 0;  // pointer position on the screen, physical pixels
  double y = 0;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_png;  // empty: no image
  std::vector<TrayMenuItem> menu;
  // Whether a left click opens the menu (the right button always does).
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
};

}  // namespace tavro::platform
