#include "startup/setup.h"

#include "shell/log.h"

namespace tavro::startup {

std::expected<void, std::string> setup_app(shell::AppHandle& app) {
  shell::Window* main = app.get_window("main-page");
  if (!main) return std::unexpected(std::string("main window not found"));
  if (auto r = main->set_decorations(false); !r) return r;
  if (auto r = main->set_skip_taskbar(false); !r) return r;
  for (auto step : {&shell::Window::unminimize, &shell::Window::show, &shell::Window::set_focus}) {
    if (auto r = (main->*step)(); !r) return r;
  }
  return {};
}

void on_window_event(shell::AppHandle&, shell::WindowEvent&) {}

}  // namespace tavro::startup
