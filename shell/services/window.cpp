/*
 * Answers the calls a page makes on its own GTK window: changing its state, title, size or
 * position, and asking about scale and monitors. The service's call method accepts the operations
 * in its table, finds the calling window by label and hands both to run, which acts through GTK
 * and returns a JSON answer or an error text. Lengths from pages become logical pixels on the way
 * in, while monitor rectangles go out in physical ones, so the scale is applied in opposite
 * directions.
 */
#include "shell/services/window.h"

#include <gtk/gtk.h>

#include <cmath>

#include "base/debug_text.h"
#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/window.h"
#include "shell/window_text.h"

namespace shell {
namespace {

// GDK reports monitor rectangles in application pixels, and multiplying by the scale gives device
// pixels: 1920 by 1080 at scale 2 goes out as 3840 by 2160.
Json rect_json(const GdkRectangle& r, int scale) {
  return Json{{"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
              {"size", {{"width", r.width * scale}, {"height", r.height * scale}}}};
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return Json(nullptr);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = rect_json(geometry, scale);
  // The right side is built in full before the assignment, so it can still read position and size
  // from the old value.
  out = Json{{"name", model ? Json(model) : Json(nullptr)},
             {"position", out["position"]},
             {"size", out["size"]},
             {"workArea", rect_json(work, scale)},
             {"scaleFactor", scale}};
  return out;
}

// {x, y} or {width, height} in logical pixels from an argument with "type".
std::expected<std::pair<int, int>, std::string> logical(const Json& args, std::string_view op, const char* key,
                                                        const char* a, const char* b, int scale) {
  if (!args.contains(key) || !args[key].is_object()) return std::unexpected(invalid_args(op, key, "expected an object"));
  const Json& v = args[key];
  if (!v.contains(a) || !v[a].is_number() || !v.contains(b) || !v[b].is_number())
    return std::unexpected(invalid_args(op, key, std::string("expected ") + a + " and " + b));
  // Only the exact text "Physical" selects physical pixels; a missing type or another text counts
  // as logical.
  const bool physical = v.value("type", std::string("Logical")) == "Physical";
  const double divide = physical ? scale : 1;
  // Division comes before rounding, and lround takes halves away from zero: a physical width of
  // 801 at scale 2 is 400.5 and becomes 401.
  return std::pair{static_cast<int>(std::lround(v[a].get<double>() / divide)),
                   static_cast<int>(std::lround(v[b].get<double>() / divide))};
}

// Operations that only act fall through to the null at the end. A new operation needs both a
// branch here and an entry in kOperations: one listed without a branch would answer null as if it
// had worked.
std::expected<Json, std::string> run(PluginCall& call, GtkWindow* window, Window& shell_window) {
  const std::string& op = call.operation;
  // Null until the widget is realized, so the branches that use it test it first.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  if (op == "minimize") {
    gtk_window_iconify(window);
  } else if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  } else if (op == "is_maximized") {
    return Json(static_cast<bool>(gtk_window_is_maximized(window)));
  } else if (op == "close") {
    if (auto r = shell_window.close(); !r) return std::unexpected(r.error());
  } else if (op == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer || !gdk) return std::unexpected(std::string("no pointer to drag with"));
    int x = 0, y = 0;
    // These are root window coordinates, which gtk_window_begin_move_drag expects.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  } else if (op == "set_title") {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    auto title = text_arg(*args, op, "value");
    if (!title) return std::unexpected(title.error());
    if (auto fits = check_window_text("title", *title); !fits)
      return std::unexpected(invalid_args(op, "value", fits.error()));
    gtk_window_set_title(window, title->c_str());
  } else if (op == "set_size" || op == "set_position") {
    auto args = call.args();
    if (!args) return std::unexpected(args.error());
    const bool size = op == "set_size";
    auto v = size ? logical(*args, op, "size", "width", "height", scale) : logical(*args, op, "position", "x", "y", scale);
    if (!v) return std::unexpected(v.error());
    // GTK needs sizes above zero, so a width of 0.4, which rounds to 0, becomes 1. Positions may
    // be negative and are not clamped.
    if (size) size_window(window, std::max(1, v->first), std::max(1, v->second));
    else gtk_window_move(window, v->first, v->second);
  } else if (op == "scale_factor") {
    return Json(scale);
  } else if (op == "current_monitor") {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display));
  } else if (op == "primary_monitor") {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor; its first monitor then stands in, and monitor_json
    // answers null if there is none either.
    return monitor_json(primary ? primary : gdk_display_get_monitor(display, 0));
  }
  return Json(nullptr);
}

class WindowService : public Service {
 public:
  std::string_view name() const override { return "window"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  // False means only that the operation is unknown here, and the dispatcher then rejects the call.
  // After an answer, a rejection included, this must return true, or the call would be answered
  // twice.
  bool call(PluginCall& call) override {
    static constexpr std::string_view kOperations[] = {
        "minimize",      "toggle_maximize", "internal_toggle_maximize", "is_maximized", "close",
        "start_dragging", "set_title",      "set_size",                 "set_position", "scale_factor",
        "current_monitor", "primary_monitor"};
    if (std::find(std::begin(kOperations), std::end(kOperations), call.operation) == std::end(kOperations)) return false;
    Window* w = call.app->get_window(call.window_label);
    auto* window = w ? static_cast<GtkWindow*>(w->native_handle()) : nullptr;
    if (!window) {
      call.reject("window not found: " + tavro::base::shown_text(call.window_label));
      return true;
    }
    call.finish(run(call, window, *w));
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }

void size_window(GtkWindow* window, int width, int height) {
  // Only a window the user cannot resize needs the requests and the direct X resize below; for
  // others gtk_window_resize is enough.
  const bool fixed = !gtk_window_get_resizable(window);
  if (fixed) {
    gtk_window_set_default_size(window, width, height);
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_set_size_request(content, width, height);
  }
  gtk_window_resize(window, width, height);
  // GTK grows such a window at once but leaves it larger when it should
  // shrink; its X window is given the size as well.
  if (GdkWindow* x_window = fixed ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr) gdk_window_resize(x_window, width, height);
}

}  // namespace shell
