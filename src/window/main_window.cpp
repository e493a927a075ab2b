#include "window/main_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/utf8.h"
#include "json/writer.h"
#include "shell/builder.h"
#include "shell/log.h"
#include "shell/services/deep_link.h"
#include "window/log_target.h"
#include "window/manager.h"

namespace tavro::window {
namespace {

constexpr std::string_view kTrayQuitItem = "windows-tray-quit";

void on_close_requested(shell::AppHandle& app, shell::WindowEvent& event) {
  // First and whatever follows: the main window is never destroyed by a
  // close request.
  event.prevent_close = true;
  shell::Window* window = app.get_window(event.label);
  if (!window) return;
  if (auto off = window->set_skip_taskbar(true); !off)
    LOG_ERROR(log_target, "failed to remove main window from taskbar on close request: {}", off.error());
  if (auto hidden = window->hide(); !hidden)
    LOG_ERROR(log_target, "failed to hide main window on close request: {}", hidden.error());
}

std::string_view kind_text(shell::DragPhase phase) {
  switch (phase) {
    case shell::DragPhase::Enter: return "enter";
    case shell::DragPhase::Over: return "over";
    case shell::DragPhase::Drop: return "drop";
    case shell::DragPhase::Leave: return "leave";
  }
  return "leave";
}

// A dropped path becomes readable to the pages: a folder with everything
// below it, any other existing file alone. A path whose attributes cannot
// be read grants nothing (it may be anything by the time it is read).
void allow_dropped_path(shell::AppHandle& app, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    LOG_WARN(log_target, "failed to allow dropped path path={} error={}", base::utf8_lossy(path),
             std::string("its attributes cannot be read: ") + std::strerror(errno));
    return;
  }
  // Readable through the file service and by its asset URL alike.
  if (S_ISDIR(st.st_mode)) {
    app.fs_scope().allow_directory(path, true);
    app.asset_scope().allow_directory(path, true);
  } else {
    app.fs_scope().allow_file(path);
    app.asset_scope().allow_file(path);
  }
}

void on_file_drag(shell::AppHandle& app, const shell::WindowEvent& event) {
  const std::string payload = desktop_file_drag_drop_json(event);
  if (event.drag == shell::DragPhase::Drop)
    for (const auto& path : event.paths) allow_dropped_path(app, path);
  const std::size_t count =
      event.drag == shell::DragPhase::Enter || event.drag == shell::DragPhase::Drop ? event.paths.size() : 0;
  LOG_DEBUG(log_target, "desktop file drag drop kind={} path_count={}", kind_text(event.drag), count);
  // The shell's emit queues the event and cannot fail.
  app.emit(kFileDragDropEvent, payload);
}

}  // namespace

std::string desktop_file_drag_drop_json(const shell::WindowEvent& event) {
  json::Writer w;
  w.begin_object();
  w.key("kind");
  w.string(kind_text(event.drag));
  w.key("paths");
  w.begin_array();
  if (event.drag == shell::DragPhase::Enter || event.drag == shell::DragPhase::Drop)
    for (const auto& path : event.paths) w.string(base::utf8_lossy(path));
  w.end_array();
  w.key("position");
  if (event.drag == shell::DragPhase::Leave || !event.position) {
    w.null();
  } else {
    w.begin_object();
    w.key("x");
    w.number(event.position->x);
    w.key("y");
    w.number(event.position->y);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

void on_window_event(shell::AppHandle& app, shell::WindowEvent& event) {
  if (event.label != main_window_label) return;
  if (event.kind == shell::WindowEventKind::CloseRequested) return on_close_requested(app, event);
  if (event.kind == shell::WindowEventKind::DragDrop) return on_file_drag(app, event);
}

std::expected<void, std::string> show_main_window(shell::AppHandle& app) {
  shell::Window* window = app.get_window(main_window_label);
  if (!window) return std::unexpected(std::string("window not found"));
  if (auto r = window->set_skip_taskbar(false); !r) return r;
  if (auto r = window->show(); !r) return r;
  if (auto r = window->unminimize(); !r) return r;
  return window->set_focus();
}

void show_app_windows(shell::AppHandle& app) {
  const auto labels = app.window_labels();
  auto failed = [](const std::string& error) {
    LOG_ERROR(log_target, "failed to show app windows on second instance: {}", error);
  };
  if (labels.empty()) {
    if (auto shown = show_main_window(app); !shown) failed(shown.error());
    return;
  }
  const std::string focus =
      std::ranges::find(labels, main_window_label) != labels.end() ? std::string(main_window_label) : labels.front();
  for (const auto& label : labels) {
    shell::Window* window = app.get_window(label);
    if (!window) continue;
    if (label == main_window_label) {
      if (auto r = window->set_skip_taskbar(false); !r) return failed(r.error());
    }
    if (auto r = window->show(); !r) return failed(r.error());
    if (auto r = window->unminimize(); !r) return failed(r.error());
  }
  if (shell::Window* window = app.get_window(focus)) {
    if (auto r = window->set_focus(); !r) failed(r.error());
  }
}

void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string) {
  if (auto* deep_link = dynamic_cast<shell::services::DeepLinkService*>(
          app.service(shell::services::DeepLinkService::kName)))
    deep_link->handle_arguments(args);
  show_app_windows(app);
}

void on_tray_menu_event(shell::AppHandle& app, const std::string& item_id) {
  if (item_id == kTrayQuitItem) app.exit(0);
}

void on_tray_icon_event(shell::AppHandle& app, const platform::TrayIconEvent& event) {
  using Kind = platform::TrayIconEvent::Kind;
  const bool left_release = event.kind == Kind::Click && event.button == platform::TrayButton::Left &&
                            event.state == platform::TrayButtonState::Up;
  const bool left_double = event.kind == Kind::DoubleClick && event.button == platform::TrayButton::Left;
  if (!left_release && !left_double) return;
  if (auto shown = show_main_window(app); !shown)
    LOG_ERROR(log_target, "failed to show main window from tray: {}", shown.error());
}

}  // namespace tavro::window
