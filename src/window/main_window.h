// The main window "main-page" as the program keeps it alive: a close request
// hides it and takes it off the taskbar; the tray, a second launch and the
// recording shortcut bring it back; files dragged over it are announced to
// the pages and a drop lets them read the dropped paths.
//
// Every log record here carries the target "tavrodesktop_lib::window::manager".
// Thread rule: main thread only.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"
#include "shell/app_handle.h"

namespace tavro::window {

// The one window-event handler of the program: acts on the close requests
// and the file drags of "main-page" only; every other event, and every
// event of another window, is left alone.
void on_window_event(shell::AppHandle& app, shell::WindowEvent& event);

// Puts "main-page" back on the taskbar, shows, unminimises and focuses it;
// the first failing step is the error. "window not found" without it.
std::expected<void, std::string> show_main_window(shell::AppHandle& app);

// Shows every open window and focuses "main-page" (or, without it, the
// first window by label); "main-page" also goes back on the taskbar. With
// no window, show_main_window. A failure is logged at error level as
// "failed to show app windows on second instance: <error>".
void show_app_windows(shell::AppHandle& app);

// A second launch: its arguments go to the deep-link service (the deep
// links among them reach the pages), then show_app_windows. The working
// folder is not used.
void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

// The tray item "windows-tray-quit" ends the program with exit code 0;
// any other id does nothing.
void on_tray_menu_event(shell::AppHandle& app, const std::string& item_id);

// The release of a left click, or a left double click, on the tray icon
// shows "main-page"; a failure is logged at error level as
// "failed to show main window from tray: <error>". Other events do nothing.
void on_tray_icon_event(shell::AppHandle& app, const platform::TrayIconEvent& event);

// The event of files dragged over "main-page".
inline constexpr std::string_view kFileDragDropEvent = "desktop-file-drag-drop";

// The payload of "desktop-file-drag-drop": {"kind", "paths", "position"}.
std::string desktop_file_drag_drop_json(const shell::WindowEvent& event);

}  // namespace tavro::window
