// The window-level handlers that start-up installs.
#pragma once

#include <expected>
#include <string>

#include "shell/app_handle.h"

namespace tavro::startup {

// The setup routine, run once when the event loop is ready: shows
// "main-page" without decorations, on the taskbar, unminimised and focused.
std::expected<void, std::string> setup_app(shell::AppHandle& app);

// The window-event handler.
void on_window_event(shell::AppHandle& app, shell::WindowEvent& event);

}  // namespace tavro::startup
