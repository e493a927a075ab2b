/*
 * Translates a window request into the shell's creation settings and decides which urls are
 * refused. window_spec_for relies on needs_deferred_show to keep a window hidden while native
 * options are still to be applied. It copies the url without checking it, so foreign_url_error has
 * to be called separately.
 */
#include "window/window_from_config.h"

#include "base/debug_text.h"

namespace tavro::window {
namespace {

// The minimum inner size of a desktop-shell window when the config names none.
constexpr double desktop_shell_min_width = 1000;
constexpr double desktop_shell_min_height = 638;

}  // namespace

bool needs_deferred_show(const records::WindowConfig& config) {
  // A window that is not to be visible owes no show, and a desktop-shell window is created hidden
  // by its own rule.
  return config.visible && !config.desktop_shell &&
         (config.no_activate || config.tool_window || config.owner_label.has_value());
}

shell::WindowSpec window_spec_for(const records::WindowConfig& config) {
  shell::WindowSpec spec;
  spec.label = config.label;
  spec.title = config.title;
  // A page names a page of the app, never an outside address.
  spec.url = config.url;
  spec.url_is_app_path = true;
  spec.width = config.width;
  spec.height = config.height;
  spec.resizable = config.resizable;
  spec.skip_taskbar = config.skip_taskbar;
  spec.decorations = config.decorations;
  spec.always_on_top = config.always_on_top;
  spec.transparent = config.transparent;
  spec.visible = config.visible && !config.desktop_shell && !needs_deferred_show(config);
  if (config.desktop_shell) {
    // Each side falls back on its own: a min_width of 800 alone gives 800 by 638.
    spec.min_width = config.min_width.value_or(desktop_shell_min_width);
    spec.min_height = config.min_height.value_or(desktop_shell_min_height);
  } else if (config.min_width && config.min_height) {
    spec.min_width = config.min_width;
    spec.min_height = config.min_height;
  }
  spec.center = config.center;
  // One coordinate alone is ignored, leaving both x and y unset.
  if (!config.center && config.position_x && config.position_y) {
    spec.x = config.position_x;
    spec.y = config.position_y;
  }
  return spec;
}

std::optional<std::string> foreign_url_error(std::string_view url) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto scheme_char = [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
  bool has_scheme = false;
  if (!url.empty() && alpha(url[0])) {
    std::size_t i = 1;
    while (i < url.size() && scheme_char(url[i])) ++i;
    has_scheme = i < url.size() && url[i] == ':';
  }
  // Browsers read a backslash like a slash in web addresses, so all four pairings of the two count
  // as a network path. A single leading slash passes.
  const bool network_path = url.starts_with("//") || url.starts_with("\\\\") || url.starts_with("/\\") ||
                            url.starts_with("\\/");
  if (!has_scheme && !network_path) return std::nullopt;
  return "open_window refused url=" + base::shown_text(url) +
         ": only pages of the app can be opened (a path such as \"index.html#/setting\", without a scheme or \"//\")";
}

}  // namespace tavro::window
