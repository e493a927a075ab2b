#include "shell/gtk/gtk_shell.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <jsc/jsc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/debug_text.h"
#include "platform/status_icon_tray.h"
#include "shell/asset_protocol.h"
#include "shell/assets.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/automation_commands.h"
#include "shell/gtk/ipc_script.h"
#include "shell/gtk/page_call.h"
#include "shell/gtk/web_process_watch.h"
#include "shell/log.h"
#include "shell/navigation_policy.h"
#include "shell/page_message.h"
#include "shell/page_reply.h"
#include "shell/random_bytes.h"
#include "shell/services/window.h"

namespace shell {
namespace {

using tavro::base::shown_text;

constexpr std::string_view kTarget = "karvo::shell";
constexpr const char* kHandlerName = "karvo";
// The pages the bridge script goes into (top frames only).
constexpr const char* kAppPages[] = {"karvo://localhost/*", nullptr};
// The longest an update's clean-up waits for the main loop.
constexpr int kCleanUpWaitMs = 5000;
// The longest an exit waits for the pages to answer its round trip.
constexpr guint kExitRoundTripMs = 1000;
// The most main-loop events an exit handles after its round trip.
constexpr int kExitDrainIterations = 1000;

// Runs a closure on the main loop, always queued (never inline), so work
// posted from the main thread keeps its order with work from other threads.
void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool is_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, GtkShell::kOrigin);
}

std::string page_url(const std::string& url, bool app_path) {
  if (!app_path && url.find("://") != std::string::npos) return url;
  std::string_view rest = url;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return std::string(GtkShell::kOrigin) + std::string(rest);
}

// The reply side of one script message. WebKit objects are touched on the
// main thread only; respond() from another thread posts there.
class WebKitResponder : public Responder, public std::enable_shared_from_this<WebKitResponder> {
 public:
  WebKitResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~WebKitResponder() override {
    auto* reply = reply_;
    auto* context = context_;
    const bool answered = answered_.load();
    auto release = [reply, context, answered] {
      if (!answered) send(reply, context, Reply::error("command dropped without a reply"));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // The common end, a call answered on the main thread, costs no trip
    // through the main loop.
    if (g_main_context_is_owner(g_main_context_default())) release();
    else post_to_main(std::move(release));
  }

  void respond(Reply reply) override {
    if (answered_.exchange(true)) return;
    if (g_main_context_is_owner(g_main_context_default())) {
      send(reply_, context_, reply);
      return;
    }
    auto* r = reply_;
    auto* c = context_;
    auto self = shared_from_this();  // keeps reply_ alive until sent
    post_to_main([self, r, c, reply = std::move(reply)] { send(r, c, reply); });
  }

 private:
  // In the form shell/page_reply.h lays down.
  static void send(WebKitScriptMessageReply* reply, JSCContext* context, const Reply& answer) {
    JSCValue* value = answer.ok ? page_value(context, answer.json) : page_error(context, answer.json);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  static JSCValue* page_value(JSCContext* context, const std::string& json) {
    const ReplyForm form = page_reply_form(json);
    switch (form.kind) {
      case ReplyForm::Kind::null: return jsc_value_new_null(context);
      case ReplyForm::Kind::boolean: return jsc_value_new_boolean(context, form.boolean);
      case ReplyForm::Kind::number: return jsc_value_new_number(context, form.number);
      case ReplyForm::Kind::text: break;
    }
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
  }

  static JSCValue* page_error(JSCContext* context, const std::string& json) {
    const std::string holder = "{\"error\":" + json + "}";
    if (JSCValue* value = jsc_value_new_from_json(context, holder.c_str())) return value;
    // Not JSON: the page still gets an error, holding the text as it came.
    jsc_context_clear_exception(context);
    JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* text = jsc_value_new_string(context, json.c_str());
    jsc_value_object_set_property(value, "error", text);
    g_object_unref(text);
    return value;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// The whole UTF-8 text of a value's string form, NUL bytes included.
std::string js_text(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return out;
}

// Tells whether a page's string holds no lone surrogate: only such a text has
// a UTF-8 form that keeps every character (the conversion drops or replaces
// one). The check runs a function in the page's own context, compiled once
// per context rather than once per message.
class WellFormedTextCheck {
 public:
  WellFormedTextCheck() = default;
  WellFormedTextCheck(const WellFormedTextCheck&) = delete;
  WellFormedTextCheck& operator=(const WellFormedTextCheck&) = delete;
  ~WellFormedTextCheck() { reset(); }

  bool operator()(JSCValue* value) {
    if (!jsc_value_is_string(value)) return false;
    JSCContext* context = jsc_value_get_context(value);
    if (context != context_) {
      reset();
      // The context is held so that its address cannot name a newer one.
      context_ = JSC_CONTEXT(g_object_ref(context));
      function_ = jsc_context_evaluate(context, "(s) => s.isWellFormed()", -1);
    }
    JSCValue* result = jsc_value_function_call(function_, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    const bool well_formed = result && jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
    if (result) g_object_unref(result);
    return well_formed;
  }

 private:
  void reset() {
    if (function_) g_object_unref(function_);
    if (context_) g_object_unref(context_);
    function_ = nullptr;
    context_ = nullptr;
  }

  JSCContext* context_ = nullptr;
  JSCValue* function_ = nullptr;
};

// What the page gave as "c": its text when it is a well-formed string (the
// command's name), else nothing and `shown` is its JSON form for the answer.
std::optional<std::string> command_name(JSCValue* c, WellFormedTextCheck& well_formed, std::string& shown) {
  if (well_formed(c)) {
    shown = js_text(c);
    return shown;
  }
  gchar* json = jsc_value_to_json(c, 0);
  shown = json ? json : "undefined";
  g_free(json);
  return std::nullopt;
}

// The bytes of a base64 text (characters outside the alphabet are skipped).
std::vector<std::uint8_t> base64_bytes(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  gint state = 0;
  guint save = 0;
  const gsize size = g_base64_decode_step(text.data(), text.size(), bytes.data(), &state, &save);
  bytes.resize(size);
  return bytes;
}

}  // namespace

// One toplevel GtkWindow holding one web view.
class GtkWindowImpl : public Window {
 public:
  GtkWindowImpl(GtkShell& shell, const WindowSpec& spec)
      : shell_(shell), label_(spec.label), bridge_key_(random_key("a window's bridge key")) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(gtk::ipc_script(bridge_key_, label_, shell.automation(), shell.media_base()).c_str(),
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppPages, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::karvo",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       w->shell_.on_script_message(*w, value, reply);
                       return TRUE;
                     }),
                     this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                         "user-content-manager", ucm, "is-controlled-by-automation",
                                         shell.automation() ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    gtk::watch_web_process(view_, label_);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       return w->shell_.decide_policy(*w, decision, static_cast<int>(type)) ? TRUE : FALSE;
                     }),
                     this);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(
        settings, ShellCore::developer_tools_enabled(shell.automation(), ShellCore::kDebugBuild));
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    // create_window checked the spec: the title fits an X request, and sizes
    // and positions fit int and the X coordinates.
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_default_size(window_, static_cast<int>(spec.width), static_cast<int>(spec.height));
    if (spec.min_width || spec.min_height) {
      GdkGeometry geometry{};
      geometry.min_width = static_cast<int>(spec.min_width.value_or(0));
      geometry.min_height = static_cast<int>(spec.min_height.value_or(0));
      gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window_, spec.resizable);
    gtk_window_set_decorated(window_, spec.decorations);
    gtk_window_set_keep_above(window_, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, spec.skip_taskbar);
    if (spec.transparent) make_transparent();
    if (spec.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (spec.x && spec.y) gtk_window_move(window_, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (!spec.resizable) size_window(window_, static_cast<int>(spec.width), static_cast<int>(spec.height));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       bool keep = false;
                       w->shell_.on_window_close_requested(*w, keep);
                       return keep ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       w->destroyed_ = true;
                       w->shell_.on_window_destroyed(w->label_);
                     }),
                     this);

    connect_file_drags();

    webkit_web_view_load_uri(view_, page_url(spec.url, spec.url_is_app_path).c_str());
    if (spec.visible) gtk_widget_show(GTK_WIDGET(window_));
  }

  ~GtkWindowImpl() override {
    cancel_pending_leave();
    if (!destroyed_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
    }
    g_object_unref(window_);
  }

  const std::string& label() const override { return label_; }
  void* native_handle() const override { return destroyed_ ? nullptr : window_; }
  std::expected<void, std::string> show() override {
    if (auto r = alive(); !r) return r;
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
  }
  std::expected<void, std::string> hide() override {
    if (auto r = alive(); !r) return r;
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
  }
  std::expected<void, std::string> set_focus() override {
    if (auto r = alive(); !r) return r;
    // Asked with the X server's time rather than the last input event's, so
    // that a window manager's focus-stealing guard sees a fresh request
    // (the program may have had no input at all, as after a command).
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (native && GDK_IS_X11_WINDOW(native) && gtk_widget_get_mapped(GTK_WIDGET(window_)))
      gtk_window_present_with_time(window_, gdk_x11_get_server_time(native));
    else
      gtk_window_present(window_);
    return {};
  }
  std::expected<void, std::string> unminimize() override {
    if (auto r = alive(); !r) return r;
    gtk_window_deiconify(window_);
    return {};
  }
  std::expected<void, std::string> set_decorations(bool on) override {
    if (auto r = alive(); !r) return r;
    gtk_window_set_decorated(window_, on);
    return {};
  }
  std::expected<void, std::string> set_skip_taskbar(bool skip) override {
    if (auto r = alive(); !r) return r;
    gtk_window_set_skip_taskbar_hint(window_, skip);
    return {};
  }
  std::expected<void, std::string> close() override {
    if (auto r = alive(); !r) return r;
    gtk_window_close(window_);
    return {};
  }
  std::expected<void, std::string> set_no_activate(bool on) override {
    if (auto r = alive(); !r) return r;
    gtk_window_set_accept_focus(window_, !on);
    gtk_window_set_focus_on_map(window_, !on);
    return {};
  }
  std::expected<void, std::string> set_tool_window(bool on) override {
    if (auto r = alive(); !r) return r;
    gtk_window_set_type_hint(window_, on ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_NORMAL);
    if (on) gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, on);
    return {};
  }
  std::expected<void, std::string> set_owner(Window& owner) override {
    if (auto r = alive(); !r) return r;
    auto* native = dynamic_cast<GtkWindowImpl*>(&owner);
    if (native == this) return std::unexpected(std::string("a window cannot own itself"));
    if (!native) return std::unexpected("window `" + owner.label() + "` is not a window of this shell");
    if (auto r = native->alive(); !r) return r;
    gtk_window_set_transient_for(window_, native->window_);
    return {};
  }
  std::expected<void, std::string> raise(bool topmost) override {
    if (auto r = alive(); !r) return r;
    if (topmost) gtk_window_set_keep_above(window_, TRUE);
    // Restacking alone: gdk_window_raise never asks for the focus.
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_raise(native);
    return {};
  }
  std::expected<void, std::string> show_inactive() override {
    if (auto r = alive(); !r) return r;
    // The focus-on-map hint is read when the window is mapped, inside show.
    const gboolean focus_on_map = gtk_window_get_focus_on_map(window_);
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_set_focus_on_map(window_, focus_on_map);
    return {};
  }
  std::expected<void, std::string> destroy() override {
    if (auto r = alive(); !r) return r;
    gtk_widget_destroy(GTK_WIDGET(window_));
    return {};
  }
  bool is_visible() const override {
    shell_.require_main_thread();
    return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_));
  }

  WebKitWebView* view() const { return view_; }
  // The key that this window's bridge script sends with every message.
  const std::string& bridge_key() const { return bridge_key_; }
  WellFormedTextCheck& well_formed_text() { return well_formed_text_; }

 private:
  // Window and web view both drawn with a fully transparent background, for
  // a compositor to blend with what lies below. A screen without one cannot
  // blend, and shows the clear pixels black: there the window keeps its
  // opaque paint.
  void make_transparent() {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (!rgba || !gdk_screen_is_composited(screen)) return;
    gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  // Drags of files over the web view are the window's events, not the
  // page's: the handlers run before WebKit's and stop them for drags that
  // carry a URI list. GTK asks for the data first: Enter is reported when
  // the dragged paths arrive, Drop when the dropped ones do. GTK sends a
  // leave just before a drop, so a leave is reported from the main loop
  // only when no drop followed it.
  void connect_file_drags() {
    GtkWidget* view = GTK_WIDGET(view_);
    g_signal_connect(view, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self) -> gboolean {
                       auto* win = static_cast<GtkWindowImpl*>(self);
                       if (!carries_uri_list(w, ctx)) return FALSE;
                       win->cancel_pending_leave();
                       win->drag_position_ = win->physical(x, y);
                       if (!win->drag_entered_) {
                         if (!win->drag_data_requested_) {
                           win->drag_data_requested_ = true;
                           gtk_drag_get_data(w, ctx, uri_list_atom(), time);
                         }
                       } else {
                         win->shell_.on_window_drag(*win, DragPhase::Over, {}, win->drag_position_);
                       }
                       gdk_drag_status(ctx, GDK_ACTION_COPY, time);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, guint, gpointer self) {
                       auto* win = static_cast<GtkWindowImpl*>(self);
                       if (!carries_uri_list(w, ctx)) return;
                       g_signal_stop_emission_by_name(w, "drag-leave");
                       win->cancel_pending_leave();
                       win->pending_leave_ = g_idle_add(+[](gpointer self) -> gboolean {
                         auto* win = static_cast<GtkWindowImpl*>(self);
                         win->pending_leave_ = 0;
                         const bool entered = win->drag_entered_;
                         win->drag_entered_ = false;
                         win->drag_data_requested_ = false;
                         if (entered) win->shell_.on_window_drag(*win, DragPhase::Leave, {}, std::nullopt);
                         return G_SOURCE_REMOVE;
                       }, win);
                     }),
                     this);
    g_signal_connect(view, "drag-drop",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self) -> gboolean {
                       auto* win = static_cast<GtkWindowImpl*>(self);
                       if (!carries_uri_list(w, ctx)) return FALSE;
                       win->cancel_pending_leave();
                       win->drag_position_ = win->physical(x, y);
                       win->dropping_ = true;
                       gtk_drag_get_data(w, ctx, uri_list_atom(), time);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer self) {
                       auto* win = static_cast<GtkWindowImpl*>(self);
                       if (gtk_selection_data_get_target(data) != uri_list_atom()) return;
                       g_signal_stop_emission_by_name(w, "drag-data-received");
                       std::vector<std::string> paths;
                       if (gchar** uris = gtk_selection_data_get_uris(data)) {
                         for (gchar** uri = uris; *uri; ++uri) {
                           if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
                             paths.emplace_back(file);
                             g_free(file);
                           }
                         }
                         g_strfreev(uris);
                       }
                       if (win->dropping_) {
                         win->dropping_ = false;
                         win->drag_entered_ = false;
                         win->drag_data_requested_ = false;
                         gtk_drag_finish(ctx, TRUE, FALSE, time);
                         win->shell_.on_window_drag(*win, DragPhase::Drop, std::move(paths), win->drag_position_);
                       } else if (!win->drag_entered_) {
                         win->drag_entered_ = true;
                         win->shell_.on_window_drag(*win, DragPhase::Enter, std::move(paths), win->drag_position_);
                       }
                     }),
                     this);
  }

  static GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }
  static bool carries_uri_list(GtkWidget* widget, GdkDragContext* context) {
    static GtkTargetList* files = [] {
      GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
      return gtk_target_list_new(&entry, 1);
    }();
    return gtk_drag_dest_find_target(widget, context, files) != GDK_NONE;
  }
  DragPosition physical(gint x, gint y) const {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
    return DragPosition{static_cast<double>(x) * scale, static_cast<double>(y) * scale};
  }
  void cancel_pending_leave() {
    if (pending_leave_) g_source_remove(pending_leave_);
    pending_leave_ = 0;
  }

  // The first step of every operation: the main-thread check, then whether
  // the window still exists.
  std::expected<void, std::string> alive(std::source_location where = std::source_location::current()) const {
    shell_.require_main_thread(where);
    if (destroyed_) return std::unexpected("window `" + label_ + "` was destroyed");
    return {};
  }

  GtkShell& shell_;
  std::string label_;
  std::string bridge_key_;
  WellFormedTextCheck well_formed_text_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool destroyed_ = false;
  // The drag of files over the window.
  bool drag_entered_ = false;
  bool drag_data_requested_ = false;
  bool dropping_ = false;
  DragPosition drag_position_;
  guint pending_leave_ = 0;
};

GtkShell::GtkShell(Builder&& builder, Context context, ShellPaths paths, GtkShellOptions options)
    : ShellCore(std::move(builder), std::move(context), std::move(paths)),
      options_(options) {
  if (options_.automation) command_handler_ = with_automation_commands(std::move(command_handler_));
  add_core_service(make_window_service());
}

GtkShell::~GtkShell() { teardown(); }

void GtkShell::release_toolkit() {
  trays_.clear();
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
  web_context_ = nullptr;
}

std::expected<std::unique_ptr<GtkShell>, BuildError> GtkShell::build(Builder&& builder, Context context,
                                                                    ShellPaths paths, int& argc, char**& argv) {
  GtkShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  // Nothing of the toolkit is touched before gtk_init_check: a later launch
  // hands its arguments over and ends in this step, with a display or not.
  std::unique_ptr<GtkShell> shell(new GtkShell(std::move(builder), std::move(context), std::move(paths), options));
  if (auto r = shell->start_services_before_display(); !r) return std::unexpected(r.error());
  if (!gtk_init_check(&argc, &argv)) return std::unexpected(BuildError{BuildError::Kind::Gtk, "", "cannot open display"});
  shell->start_media_server();
  // The pages may play media from the media server alone of all http
  // origins, so the policy is known once it listens.
  shell->page_policy_ = page_security_policy(shell->context_.assets, shell->media_origin());
  shell->init_web_context();
  if (auto r = shell->init_services(); !r) return std::unexpected(r.error());
  return shell;
}

void GtkShell::init_web_context() {
  const std::filesystem::path data = paths_.data_dir / "webview";
  const std::filesystem::path cache =
      paths_.cache_dir.empty() ? paths_.data_dir / "webview-cache" : paths_.cache_dir / "webview";
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  auto* ctx = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  web_context_ = ctx;

  webkit_web_context_register_uri_scheme(
      ctx, kScheme,
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkShell*>(self)->serve_scheme_request(request); },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  const std::string assets(kAssetScheme);
  webkit_web_context_register_uri_scheme(
      ctx, assets.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        shell->require_main_thread();
        gtk::serve_asset_request(request, shell->asset_scope_, "karvo://localhost");
      },
      this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, assets.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, assets.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, shell->context_.product_name.c_str());
                       webkit_application_info_set_version(info, 0, 1, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* shell = static_cast<GtkShell*>(self);
                                          return static_cast<WebKitWebView*>(shell->main_view_for_automation());
                                        }),
                                        shell);
                     }),
                     this);
  }
}

void* GtkShell::main_view_for_automation() {
  require_main_thread();
  // The session can start before the event loop's ready step has created the
  // declared windows: create "main-page" now and let the ready step skip it.
  auto it = windows_.find("main-page");
  if (it == windows_.end()) {
    for (const auto& spec : context_.windows) {
      if (spec.label != "main-page") continue;
      if (!create_window(spec)) return nullptr;
      it = windows_.find("main-page");
    }
  }
  return it == windows_.end() ? nullptr : it->second->view();
}

void GtkShell::serve_scheme_request(void* raw) {
  require_main_thread();
  auto* request = static_cast<WebKitURISchemeRequest*>(raw);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(context_.assets, path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(g_quark_from_static_string("karvo-assets"), 404, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // The policy as a header rather than a tag in the page, so that no page can
  // drop it; the type as well, so that the page's fetch() sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", page_policy_.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool GtkShell::decide_policy(GtkWindowImpl& window, void* raw_decision, int raw_type) {
  require_main_thread();
  const auto type = static_cast<WebKitPolicyDecisionType>(raw_type);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  auto* decision = static_cast<WebKitPolicyDecision*>(raw_decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  const NavigationVerdict verdict = navigation_verdict(url, kOrigin);
  // Pages never make windows of their own: "open_window" does.
  if (verdict == NavigationVerdict::load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::open_outside) {
    open_outside(window.label(), url);
  } else {
    LOG_WARN(kTarget, "refused a page's navigation to {} label={}", shown_text(url), shown_text(window.label()));
  }
  return true;
}

void GtkShell::on_script_message(GtkWindowImpl& window, void* raw_value, void* raw_reply) {
  require_main_thread();
  auto* value = static_cast<JSCValue*>(raw_value);
  auto* reply = static_cast<WebKitScriptMessageReply*>(raw_reply);
  auto responder = std::make_shared<WebKitResponder>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) return refuse_object_message(window, value, *responder);

  const std::string text = js_text(value);
  auto message = read_page_message(text);
  if (!message) {
    responder->respond(Reply::error("invalid command message"));
    return;
  }
  // The label comes from the web view the message arrived on, and the page
  // must be one of ours: a page that navigated elsewhere gets no commands.
  if (!is_app_page(window.view())) {
    const std::string shown = shown_text(message->shown);
    LOG_WARN(kTarget, "refused command {} from a page outside the app scheme label={}", shown,
             shown_text(window.label()));
    responder->respond(Reply::error("command " + shown + " refused: the calling page is not an application page"));
    return;
  }
  // Only the bridge script in the page's top frame holds the key: a message
  // without it came from a frame or from a script that posted on its own.
  if (message->key.empty() || message->key != window.bridge_key()) {
    const std::string shown = shown_text(message->shown);
    LOG_WARN(kTarget, "refused command {} from outside the top frame's bridge label={}", shown,
             shown_text(window.label()));
    responder->respond(Reply::error("command " + shown +
                                    " refused: the message did not come from the top frame of an application page"));
    return;
  }
  if (!message->name) {
    responder->respond(Reply::error(command_not_found(message->shown)));
    return;
  }

  Invocation invocation;
  invocation.command = std::move(*message->name);
  invocation.window_label = window.label();
  invocation.responder = std::move(responder);
  if (message->bytes) invocation.payload = base64_bytes(message->body);
  else invocation.payload = std::string(message->body);
  dispatch(std::move(invocation));
}

void GtkShell::refuse_object_message(GtkWindowImpl& window, void* raw_value, Responder& responder) {
  require_main_thread();
  // The bridge script sends only texts: an object came from a frame or from
  // a script that posted on its own. It is refused as such a message always
  // was, naming the command it gave.
  auto* value = static_cast<JSCValue*>(raw_value);
  if (!jsc_value_is_object(value) || !jsc_value_object_has_property(value, "c")) {
    responder.respond(Reply::error("invalid command message"));
    return;
  }
  JSCValue* name_value = jsc_value_object_get_property(value, "c");
  std::string name;
  (void)command_name(name_value, window.well_formed_text(), name);
  g_object_unref(name_value);
  const std::string shown = shown_text(name);
  const std::string label = shown_text(window.label());
  if (!is_app_page(window.view())) {
    LOG_WARN(kTarget, "refused command {} from a page outside the app scheme label={}", shown, label);
    responder.respond(Reply::error("command " + shown + " refused: the calling page is not an application page"));
    return;
  }
  LOG_WARN(kTarget, "refused command {} from outside the top frame's bridge label={}", shown, label);
  responder.respond(Reply::error("command " + shown +
                                 " refused: the message did not come from the top frame of an application page"));
}

void GtkShell::deliver(const std::string* label, const std::string& event, const std::string& payload) {
  require_main_thread();
  for (auto& [window_label, window] : windows_) {
    if (label && window_label != *label) continue;
    if (!event_listeners().wants(window_label, event)) continue;
    WebKitWebView* view = window->view();
    if (!is_app_page(view)) continue;
    const gtk::PageArgument args[] = {{"event", event}, {"payload", payload}};
    gtk::call_page_function(view, "window.__KARVO_INTERNALS__ && window.__KARVO_INTERNALS__.emit(event, payload);", args);
  }
}

namespace {
std::string valid_utf8(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
      text.find('\0') == std::string::npos)
    return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}
}  // namespace

void GtkShell::emit(std::string_view event, std::string payload_json) {
  post_to_main([this, event = valid_utf8(std::string(event)), payload = valid_utf8(std::move(payload_json))] {
    deliver(nullptr, event, payload);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  post_to_main([this, label = std::string(label), event = valid_utf8(std::string(event)),
                payload = valid_utf8(std::move(payload_json))] { deliver(&label, event, payload); });
}

void GtkShell::send_to_channel(std::string_view label, std::uint32_t channel, std::string payload_json) {
  post_to_main([this, label = std::string(label), channel, payload = valid_utf8(std::move(payload_json))] {
    deliver_to_channel(label, channel, payload);
  });
}

void GtkShell::deliver_to_channel(const std::string& label, std::uint32_t channel, const std::string& payload) {
  require_main_thread();
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  WebKitWebView* view = it->second->view();
  if (!is_app_page(view)) return;
  const gtk::PageArgument args[] = {{"id", channel}, {"payload", payload}};
  gtk::call_page_function(view, "window.__KARVO_INTERNALS__ && window.__KARVO_INTERNALS__.toChannel(id, payload);", args);
}

void GtkShell::clean_up_on_main_thread() {
  require_main_thread();
  trays_.clear();  // off the notification area
  run_exit_hooks(ProcessEnd{0, {}});
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

void GtkShell::clean_up_before_exit() {
  if (on_main_thread()) return clean_up_on_main_thread();
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post_to_main([this, done] {
    clean_up_on_main_thread();
    done->set_value();
  });
  // A main loop that does not answer does not hold the caller up for good.
  if (finished.wait_for(std::chrono::milliseconds(kCleanUpWaitMs)) != std::future_status::ready) {
    log::flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }
}

void GtkShell::run_on_main_thread(std::function<void()> task) { post_to_main(std::move(task)); }

Window* GtkShell::get_window(std::string_view label) {
  require_main_thread();
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> GtkShell::window_labels() const {
  require_main_thread();
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

std::expected<Window*, std::string> GtkShell::create_window(const WindowSpec& spec) {
  require_main_thread();
  if (auto fits = check_window_spec(spec); !fits) return std::unexpected(fits.error());
  if (windows_.contains(spec.label)) return std::unexpected("a window with label `" + spec.label + "` already exists");
  auto window = std::make_unique<GtkWindowImpl>(*this, spec);
  auto* raw = window.get();
  windows_.emplace(spec.label, std::move(window));
  return raw;
}

void GtkShell::on_window_close_requested(GtkWindowImpl& window, bool& keep) {
  require_main_thread();
  WindowEvent event{WindowEventKind::CloseRequested, window.label()};
  window_event(event);
  keep = event.prevent_close;
}

void GtkShell::on_window_drag(GtkWindowImpl& window, DragPhase phase, std::vector<std::string> paths,
                              std::optional<DragPosition> position) {
  require_main_thread();
  WindowEvent event{WindowEventKind::DragDrop, window.label()};
  event.paths = std::move(paths);
  event.drag = phase;
  event.position = position;
  window_event(event);
}

std::expected<void, std::string> GtkShell::add_tray(tavro::platform::TraySpec spec) {
  require_main_thread();
  if (auto fits = check_tray_spec(spec); !fits) return std::unexpected(fits.error());
  for (const auto& tray : trays_)
    if (tray->id() == spec.id) return std::unexpected("a tray icon with id `" + spec.id + "` already exists");
  auto tray = tavro::platform::make_status_icon_tray(std::move(spec));
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

void GtkShell::on_window_destroyed(const std::string& label) {
  require_main_thread();
  WindowEvent event{WindowEventKind::Destroyed, label};
  window_event(event);
  web_view_gone(label);
  // The GtkWindowImpl is released later: this runs inside its own signal.
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  auto* orphan = it->second.release();
  windows_.erase(it);
  post_to_main([orphan] { delete orphan; });
  // With no window left and nobody to refuse the exit, the program ends.
  if (windows_.empty()) exit(0);
}

void GtkShell::exit(int code) {
  if (on_main_thread()) return begin_exit(code);
  post_to_main([this, code] { begin_exit(code); });
}

void GtkShell::begin_exit(int code) {
  require_main_thread();
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  // A reply is on its way to its page when respond() returns. One more
  // script to each page, on the same connection, is answered only after the
  // replies before it were handled there.
  for (auto& [_, window] : windows_) {
    ++exit_round_trips_;
    webkit_web_view_evaluate_javascript(
        window->view(), "0", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
            g_object_unref(v);
          if (error) g_error_free(error);
          auto* shell = static_cast<GtkShell*>(self);
          if (--shell->exit_round_trips_ == 0) shell->finish(shell->exit_code_);
        },
        this);
  }
  if (exit_round_trips_ == 0) finish(code);
  // A page that cannot answer (a hung web process) does not hold the exit up.
  g_timeout_add(kExitRoundTripMs, +[](gpointer self) -> gboolean {
    auto* shell = static_cast<GtkShell*>(self);
    shell->finish(shell->exit_code_);
  }, this);
}

void GtkShell::finish(int code) {
  if (finishing_) ::_exit(code);  // called again from inside the drain below
  finishing_ = true;
  trays_.clear();  // off the notification area
  for (auto& [_, window] : windows_) (void)window->hide();
  run_exit_hooks(ProcessEnd{code, {}});
  // What the loop has ready goes out before the process ends: messages
  // already on their way (to the pages, to an automation client) and the
  // hidden windows' requests. Bounded, since a source may ready itself again.
  for (int i = 0; i < kExitDrainIterations && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // Managed state is not released on a requested exit.
  ::_exit(code);
}

void GtkShell::run() {
  require_main_thread();
  post_to_main([this] {
    if (auto r = ready(); !r) {
      const std::string message = "Failed to setup app: " + r.error();
      std::fprintf(stderr, "%s\n", message.c_str());
      log::flush();
      std::fflush(stderr);
      run_exit_hooks(ProcessEnd{101, message});
      ::_exit(101);
    }
  });
  gtk_main();
  finish(0);
}

}  // namespace shell
