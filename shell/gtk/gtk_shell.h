// GtkShell: the shell over GTK 3 and WebKitGTK 4.1. One WebKitWebContext
// (persistent storage under the application data folder) serves every
// window, so the windows share local storage. Pages come from the embedded
// asset table under the app's own scheme "karvo://localhost/", registered as
// secure and CORS-enabled, each response with the pages' content security
// policy (no frames, no objects). Local files of the asset scope come under
// the "asset" scheme (shell/asset_protocol.h), and for the media player from
// the media server (shell/media_server.h), whose URLs' base the bridge
// script hands to the app's pages alone. Events reach only pages of
// the app's scheme, and of those only the pages that listen to them
// ("plugin:event|listen", which the bridge script sends).
//
// The top frame stays on the app's pages (shell/navigation_policy.h): other
// web addresses go to the desktop's browser, anything else nowhere, and no
// page opens a window of its own. The "asset" scheme answers only requests
// of the app's pages.
//
// Commands are accepted only from the top frame of a page of that scheme:
// the bridge script goes only into such frames, and every message must carry
// the key that the window's bridge script holds in its closure; any other
// message is refused and runs nothing. The command name must be a text and is
// taken whole.
//
// GtkShell owns the main thread from run() on; the process ends inside it.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell_core.h"

namespace shell {

struct GtkShellOptions {
  // WebDriver sessions may drive the windows (WebKitWebDriver): the context
  // allows automation, web views are created controlled by automation, the
  // automation commands answer, and the web inspector is on (otherwise it is
  // on only in a debug build).
  bool automation = false;
};

class GtkWindowImpl;

class GtkShell : public ShellCore {
 public:
  static constexpr const char* kScheme = "karvo";
  static constexpr const char* kOrigin = "karvo://localhost/";

  // Runs the services' start_before_display, then starts the toolkit with
  // the command line (the shell alone reads it: "--automation" gives
  // GtkShellOptions::automation), then the services in order. Fails without
  // a display (Gtk) or with the first service that fails to start.
  static std::expected<std::unique_ptr<GtkShell>, BuildError> build(Builder&& builder, Context context,
                                                                   ShellPaths paths, int& argc, char**& argv);
  ~GtkShell() override;

  // Runs the event loop. When it is ready: the declared windows, then the
  // setup hook; a failure of either ends the process with exit status 101 and
  // "Failed to setup app: <error>" on standard error. Does not return.
  [[noreturn]] void run();

  // AppHandle
  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  // Calls the page's channel callback with the payload as an argument.
  void send_to_channel(std::string_view label, std::uint32_t channel, std::string payload_json) override;
  // On the main thread: the tray icons go, the exit hooks run, the logs and
  // standard streams are flushed.
  void clean_up_before_exit() override;
  void run_on_main_thread(std::function<void()> task) override;
  Window* get_window(std::string_view label) override;
  std::vector<std::string> window_labels() const override;
  std::expected<Window*, std::string> create_window(const WindowSpec& spec) override;
  // A GtkStatusIcon; the exit clean-up takes it off the notification area.
  std::expected<void, std::string> add_tray(tavro::platform::TraySpec spec) override;
  // Replies already given reach their pages before the process ends: each
  // page is sent one more script after them and its answer awaited (at most
  // a second); then the windows are hidden, the events the loop has ready are
  // handled, and the process ends with `code`.
  void exit(int code) override;

  // For the window implementation.
  void on_window_close_requested(GtkWindowImpl& window, bool& keep);
  void on_window_destroyed(const std::string& label);
  void on_window_drag(GtkWindowImpl& window, DragPhase phase, std::vector<std::string> paths,
                      std::optional<DragPosition> position);
  void on_script_message(GtkWindowImpl& window, void* js_value, void* reply);
  // A web view's policy decision (WebKitPolicyDecision*, its type): a
  // navigation or new window that shell/navigation_policy.h does not let
  // load is ignored, a web address handed to open_outside. True when it
  // decided.
  bool decide_policy(GtkWindowImpl& window, void* decision, int type);
  void refuse_object_message(GtkWindowImpl& window, void* js_value, Responder& responder);
  void serve_scheme_request(void* request);
  void* web_context() const { return web_context_; }
  // The media server's origin and the base of its URLs
  // (shell/media_server.h); empty without one.
  std::string media_origin() const { return media_server() ? media_server()->origin() : std::string(); }
  std::string media_base() const { return media_server() ? media_server()->base() : std::string(); }
  bool automation() const { return options_.automation; }

 private:
  GtkShell(Builder&& builder, Context context, ShellPaths paths, GtkShellOptions options);
  void init_web_context();
  void* main_view_for_automation();  // WebKitWebView*
  void deliver(const std::string* label, const std::string& event, const std::string& payload);
  void deliver_to_channel(const std::string& label, std::uint32_t channel, const std::string& payload);
  void clean_up_on_main_thread();
  void release_toolkit() override;
  // The exit's first step, on the main thread: a round trip through every
  // page, then finish(code).
  void begin_exit(int code);
  [[noreturn]] void finish(int code);

  GtkShellOptions options_;
  std::string page_policy_;      // of every app-scheme response
  void* web_context_ = nullptr;  // WebKitWebContext*
  bool exiting_ = false;
  bool finishing_ = false;
  int exit_code_ = 0;
  int exit_round_trips_ = 0;  // pages yet to answer
  std::map<std::string, std::unique_ptr<GtkWindowImpl>, std::less<>> windows_;
  std::vector<std::unique_ptr<tavro::platform::TrayIcon>> trays_;
};

}  // namespace shell
