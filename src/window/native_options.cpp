/*
 * Sends the native options of a config to an existing window, one shell call at a time, and stops
 * at the first call that fails without undoing the earlier ones. Showing is a separate function,
 * so the options can be set while the window is still hidden.
 */
#include "window/native_options.h"

#include "base/debug_text.h"

namespace tavro::window {

std::expected<void, std::string> apply_native_window_options(shell::AppHandle& app, shell::Window& window,
                                                             const records::WindowConfig& config) {
  if (!config.no_activate && !config.tool_window && !config.owner_label) return {};
  if (config.no_activate) {
    if (auto applied = window.set_no_activate(true); !applied) return applied;
  }
  if (config.tool_window) {
    if (auto applied = window.set_tool_window(true); !applied) return applied;
  }
  if (config.owner_label) {
    shell::Window* owner = app.get_window(*config.owner_label);
    if (!owner) return std::unexpected("owner window not found: " + base::shown_text(*config.owner_label));
    if (auto applied = window.set_owner(*owner); !applied) return applied;
  }
  // A config with only always_on_top never gets here, because the early return does not look at
  // that field.
  return window.raise(config.always_on_top);
}

std::expected<void, std::string> show_app_window(shell::Window& window, const records::WindowConfig& config) {
  if (!config.no_activate) return window.show();
  if (auto shown = window.show_inactive(); !shown) return shown;
  // An error here comes after the inactive show succeeded, so the window is already on screen.
  return window.raise(config.always_on_top);
}

}  // namespace tavro::window
