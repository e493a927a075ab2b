#include "window/build.h"

#include "base/debug_text.h"
#include "shell/log.h"
#include "window/log_target.h"
#include "window/native_options.h"
#include "window/window_from_config.h"

namespace tavro::window {

std::expected<void, std::string> open_window_build(shell::AppHandle& app, const records::WindowConfig& config) {
  // The page's label as the log lines show it (one line, short).
  const std::string label = base::shown_text(config.label);
  LOG_INFO(log_target, "open_window build start label={}", label);
  const bool deferred_show = needs_deferred_show(config);

  auto created = app.create_window(window_spec_for(config));
  if (!created) {
    LOG_ERROR(log_target, "open_window build failed label={} error={}", label, created.error());
    return std::unexpected(std::move(created.error()));
  }
  shell::Window& window = **created;
  LOG_INFO(log_target, "open_window build done label={}", label);
  // A window that fails after creation goes again, so that a later
  // "open_window" for its label builds it anew instead of showing a
  // half-made window.
  auto fail = [&window](std::expected<void, std::string> failure) {
    (void)window.destroy();
    return failure;
  };

  if (config.desktop_shell) {
    LOG_INFO(log_target, "open_window apply chrome start label={}", label);
    if (auto chrome = window.set_decorations(false); !chrome) {
      LOG_ERROR(log_target, "open_window apply chrome failed label={} error={}", label, chrome.error());
      return fail(chrome);
    }
    LOG_INFO(log_target, "open_window apply chrome done label={}", label);
  }

  if (auto options = apply_native_window_options(app, window, config); !options) return fail(options);

  if (config.visible && (deferred_show || config.desktop_shell)) {
    LOG_INFO(log_target, "open_window show start label={}", label);
    if (auto shown = show_app_window(window, config); !shown) {
      LOG_ERROR(log_target, "open_window show failed label={} error={}", label, shown.error());
      return fail(shown);
    }
    LOG_INFO(log_target, "open_window show done label={}", label);
  }

  LOG_INFO(log_target, "open_window created label={}", label);
  return {};
}

}  // namespace tavro::window
