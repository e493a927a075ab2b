#pragma once

#include <expected>
#include <optional>
#include <string>

#include "json/value.h"

namespace tavro::records {

// The window that a page asks "open_window" to open. The member values below are
// the defaults of the fields that the JSON may leave out; no value is checked for
// range or content (sizes and positions in logical pixels).
struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;
  double width = 1000.0;
  double height = 638.0;
  std::optional<double> position_x;
  std::optional<double> position_y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool center = true;
  bool decorations = true;
  bool visible = true;
  bool always_on_top = false;
  bool desktop_shell = true;
  bool skip_taskbar = false;
  bool transparent = false;
  bool no_activate = false;
  bool tool_window = false;
  std::optional<std::string> owner_label;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

// Value reading of a WindowConfig (snake_case keys, no aliases; `label`, `title` and
// `url` required, every other field defaulted). Gives the record whole or the reason
// of the first fault; keeps nothing.
std::expected<WindowConfig, std::string> read_window_config(const json::Value& value);

}  // namespace tavro::records
