// Windows as the application sees them, whatever toolkit draws them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// What a window is created with. `url` is a path of the app's pages
// ("index.html", "index.html#/setting") or an absolute URL; with
// `url_is_app_path` it is always taken as a path of the app's pages, also
// when it looks like an absolute URL.
struct WindowSpec {
  std::string label;
  std::string title;
  std::string url = "index.html";
  bool url_is_app_path = false;
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool center = false;
  bool decorations = true;
  bool visible = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool focus = true;
};

// A live window. Methods run on the main thread (a call on another thread
// aborts the process); each failure is the toolkit's one-line error text.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> hide() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_decorations(bool on) = 0;
  virtual std::expected<void, std::string> set_skip_taskbar(bool skip) = 0;
  // Raises the window's close request as a user's close does: the window-event
  // handler may cancel it.
  virtual std::expected<void, std::string> close() = 0;
  // The window never takes the focus while on: not when clicked, shown or
  // raised.
  virtual std::expected<void, std::string> set_no_activate(bool on) = 0;
  // A tool window: a utility window with a small caption and no taskbar or
  // pager entry. Set it before the window is first shown.
  virtual std::expected<void, std::string> set_tool_window(bool on) = 0;
  // `owner` becomes the window's owner: the window stays above it and goes
  // with it. A window cannot own itself.
  virtual std::expected<void, std::string> set_owner(Window& owner) = 0;
  // Restacks the window above the ordinary windows without moving the focus;
  // with `topmost` it is kept above them from now on.
  virtual std::expected<void, std::string> raise(bool topmost) = 0;
  // Shows the window without giving it the focus.
  virtual std::expected<void, std::string> show_inactive() = 0;
  // Destroys the window at once, without a close request: the window-event
  // handler sees only its Destroyed event. The object goes with it, after
  // the call that destroyed it has returned.
  virtual std::expected<void, std::string> destroy() = 0;
  virtual bool is_visible() const = 0;
  // The toolkit's own window (GtkWindow* in the GTK shell), for the shell's
  // services that drive it directly; nullptr where there is none.
  virtual void* native_handle() const { return nullptr; }
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, DragDrop };

// The phases of a drag of files over a window.
enum class DragPhase { Enter, Over, Drop, Leave };

struct DragPosition {
  double x = 0;  // in the window, physical pixels
  double y = 0;
};

struct WindowEvent {
  WindowEventKind kind;
  std::string label;
  // DragDrop: the dragged paths (Enter and Drop), as the toolkit's bytes.
  std::vector<std::string> paths;
  // CloseRequested only: set to true to keep the window.
  bool prevent_close = false;
  DragPhase drag = DragPhase::Enter;       // DragDrop
  std::optional<DragPosition> position;    // DragDrop: none for Leave
};

}  // namespace shell
