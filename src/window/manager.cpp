#include "window/manager.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "shell/log.h"
#include "window/build.h"
#include "window/log_target.h"
#include "window/native_options.h"
#include "window/window_from_config.h"

namespace tavro::window {

std::expected<void, std::string> open_window(shell::AppHandle& app, const records::WindowConfig& config) {
  const std::string& label = config.label;
  LOG_INFO(log_target, "open_window requested label={} url={} desktop_shell={} visible={}", label, config.url,
           config.desktop_shell, config.visible);
  if (auto foreign = foreign_url_error(config.url)) return std::unexpected(std::move(*foreign));

  if (shell::Window* window = app.get_window(label)) {
    LOG_INFO(log_target, "open_window existing label={}", label);
    if (auto options = apply_native_window_options(app, *window, config); !options) return options;
    if (!config.no_activate) {
      if (auto focused = window->set_focus(); !focused) return focused;
    }
    if (auto shown = show_app_window(*window, config); !shown) return shown;
    LOG_INFO(log_target, "open_window existing shown label={}", label);
    return {};
  }

  // The window is created from the event loop after this command has
  // replied, never inside it.
  try {
    std::thread(open_window_deferred_thread, config, app.main_thread_handle(), label).detach();
  } catch (const std::system_error& e) {
    return std::unexpected("open_window could not start its thread: " + std::string(e.what()));
  }
  LOG_INFO(log_target, "open_window scheduled label={}", label);
  return {};
}

std::expected<void, std::string> close_window(shell::AppHandle& app, const std::string& label) {
  shell::Window* window = app.get_window(label);
  if (!window) return {};
  return window->close();
}

std::expected<void, std::string> hide_main_window(shell::AppHandle& app) {
  shell::Window* window = app.get_window(main_window_label);
  if (!window) return std::unexpected(std::string("main window not found"));
  if (auto off = window->set_skip_taskbar(true); !off) return off;
  return window->hide();
}

void open_window_deferred_thread(records::WindowConfig config, std::shared_ptr<shell::MainThreadHandle> main_thread,
                                 std::string label) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string logged = label;
  auto posted = main_thread->post([config = std::move(config), label = std::move(label)](shell::AppHandle& app) {
    open_window_on_main_thread(config, app, label);
  });
  if (!posted) LOG_ERROR(log_target, "open_window schedule failed label={} error={}", logged, posted.error());
}

void open_window_on_main_thread(const records::WindowConfig& config, shell::AppHandle& app,
                                const std::string& label) {
  shell::Window* window = app.get_window(label);
  if (!window) {
    if (auto built = open_window_build(app, config); !built) {
      LOG_ERROR(log_target, "open_window scheduled build failed label={} error={}", label, built.error());
    }
    return;
  }
  // Another request for the same label built the window first.
  if (auto options = apply_native_window_options(app, *window, config); !options) {
    LOG_ERROR(log_target, "open_window scheduled existing options failed label={} error={}", label, options.error());
  }
  if (auto shown = show_app_window(*window, config); !shown) {
    LOG_ERROR(log_target, "open_window scheduled existing show failed label={} error={}", label, shown.error());
  }
  if (!config.no_activate) {
    if (auto focused = window->set_focus(); !focused) {
      LOG_ERROR(log_target, "open_window scheduled existing focus failed label={} error={}", label,
                focused.error());
    }
  }
}

}  // namespace tavro::window
