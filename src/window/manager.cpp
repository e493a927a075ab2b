/*
 * Carries a window request from a command to the shell. An open request has its url tested, then
 * splits by label: an existing window is changed in place before the reply, while a new one passes
 * check_new_window, travels by value through a detached thread and the main thread's queue, and is
 * built there. The label is looked up again at that last stage, and the second lookup decides.
 * Errors before the hand-over reach the caller; later ones reach only the log.
 */
#include "window/manager.h"

#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "shell/acl.h"
#include "shell/context.h"
#include "shell/log.h"
#include "shell/shell_core.h"
#include "window/build.h"
#include "window/log_target.h"
#include "window/native_options.h"
#include "window/window_from_config.h"

namespace tavro::window {

namespace {

// What a new label's deferred build would refuse, found before the command
// answers.
std::expected<void, std::string> check_new_window(shell::AppHandle& app, const records::WindowConfig& config,
                                                  std::string_view caller_label) {
  // Rights hang on the label, so choosing a label chooses the rights of the new page. A caller
  // "setting-main-page" must not gain those of "main-page" by creating it.
  if (!shell::rights_within(app.context().acl, config.label, caller_label))
    return std::unexpected(fmt::format(
        "open_window refused label={}: the window `{}` cannot create a window that holds rights it does not hold",
        base::shown_text(config.label), base::shown_text(caller_label)));
  if (auto fits = shell::ShellCore::check_window_spec(window_spec_for(config)); !fits) return fits;
  // A window naming itself as owner gets the same answer as a missing owner, since it cannot exist
  // before it is built.
  if (config.owner_label && (*config.owner_label == config.label || !app.get_window(*config.owner_label)))
    return std::unexpected("owner window not found: " + base::shown_text(*config.owner_label));
  return {};
}

}  // namespace

std::expected<void, std::string> open_window(shell::AppHandle& app, const records::WindowConfig& config,
                                             std::string_view caller_label) {
  const std::string& label = config.label;
  // The page's texts as a log line shows them (one line, short).
  const std::string shown = base::shown_text(label);
  LOG_INFO(log_target, "open_window requested label={} url={} desktop_shell={} visible={}", shown,
           base::shown_text(config.url), config.desktop_shell, config.visible);
  if (auto foreign = foreign_url_error(config.url)) return std::unexpected(std::move(*foreign));

  // A label that already has a window skips check_new_window, so callers with fewer rights can
  // bring it up too.
  if (shell::Window* window = app.get_window(label)) {
    LOG_INFO(log_target, "open_window existing label={}", shown);
    if (auto options = apply_native_window_options(app, *window, config); !options) return options;
    if (!config.no_activate) {
      if (auto focused = window->set_focus(); !focused) return focused;
    }
    // Inside this `if`, `shown` is the result and hides the string of that name, which the next
    // log line uses again.
    if (auto shown = show_app_window(*window, config); !shown) return shown;
    LOG_INFO(log_target, "open_window existing shown label={}", shown);
    return {};
  }

  if (auto refused = check_new_window(app, config, caller_label); !refused) {
    LOG_WARN(log_target, "open_window refused label={} error={}", shown, refused.error());
    return refused;
  }
  // The window is created from the event loop after this command has
  // replied, never inside it.
  try {
    // std::thread copies its arguments, so neither the caller's config nor `label`, a reference
    // into it, has to outlive this call.
    std::thread(open_window_deferred_thread, config, app.main_thread_handle(), label).detach();
  } catch (const std::system_error& e) {
    return std::unexpected("open_window could not start its thread: " + std::string(e.what()));
  }
  LOG_INFO(log_target, "open_window scheduled label={}", shown);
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
  // Taken before `label` is moved into the closure, because the error line below still needs its
  // text.
  const std::string logged = base::shown_text(label);
  // The closure receives the AppHandle when it runs instead of capturing one, so no reference to a
  // shell that has ended is kept.
  auto posted = main_thread->post([config = std::move(config), label = std::move(label)](shell::AppHandle& app) {
    open_window_on_main_thread(config, app, label);
  });
  if (!posted) LOG_ERROR(log_target, "open_window schedule failed label={} error={}", logged, posted.error());
}

void open_window_on_main_thread(const records::WindowConfig& config, shell::AppHandle& app,
                                const std::string& label) {
  shell::Window* window = app.get_window(label);
  const std::string logged = base::shown_text(label);
  if (!window) {
    // open_window_build also shows the window, so nothing is left to do here after it succeeds.
    if (auto built = open_window_build(app, config); !built) {
      LOG_ERROR(log_target, "open_window scheduled build failed label={} error={}", logged, built.error());
    }
    return;
  }
  // Another request for the same label built the window first.
  if (auto options = apply_native_window_options(app, *window, config); !options) {
    LOG_ERROR(log_target, "open_window scheduled existing options failed label={} error={}", logged,
              options.error());
  }
  if (auto shown = show_app_window(*window, config); !shown) {
    LOG_ERROR(log_target, "open_window scheduled existing show failed label={} error={}", logged, shown.error());
  }
  // Focus comes after show here, the reverse of the existing-window path in open_window.
  if (!config.no_activate) {
    if (auto focused = window->set_focus(); !focused) {
      LOG_ERROR(log_target, "open_window scheduled existing focus failed label={} error={}", logged,
                focused.error());
    }
  }
}

}  // namespace tavro::window
