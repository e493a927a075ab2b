// ShellCore: what GtkShell and TestShell share: the managed state, the pools,
// the context, the services' start, command hand-over with its "not found"
// answer, window events, the ready step (declared windows, then setup), the
// limits of a window spec, the main-thread check and the teardown order.
//
// Thread rule: the thread that builds the shell is its main thread. Methods
// marked "Main thread" call require_main_thread() first, which aborts the
// process with the method's name when called on any other thread.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include "shell/app_handle.h"
#include "shell/build_error.h"
#include "shell/builder.h"
#include "shell/context.h"
#include "shell/event_listeners.h"
#include "shell/media_server.h"
#include "shell/scope.h"
#include "shell/resource_table.h"

namespace shell {

struct ShellPaths {
  std::filesystem::path data_dir;
  std::filesystem::path log_dir;
  // Caches that may be deleted at any time (the web views' caches). Empty:
  // under data_dir.
  std::filesystem::path cache_dir = {};
  std::filesystem::path config_dir = {};
  // The program's installed resources (start-up sets the executable's
  // folder). Empty: none.
  std::filesystem::path resource_dir = {};
  // $XDG_DATA_HOME/<identifier>, its "logs" folder,
  // $XDG_CACHE_HOME/<identifier> and $XDG_CONFIG_HOME/<identifier>
  // (base/xdg.h gives the fallbacks); no resource folder.
  static ShellPaths for_identifier(const std::string& identifier);
  // What the path variables of the scopes stand for ("$APPDATA" is
  // data_dir, "$DOWNLOAD" the user's download folder, ...).
  PathVariables variables() const;
};

class ShellCore : public AppHandle {
 public:
  StateRegistry& state() override { return *state_; }
  Pools& pools() override { return *pools_; }
  const Context& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override { return paths_.data_dir; }
  std::filesystem::path app_log_dir() const override { return paths_.log_dir; }
  PathVariables path_variables() const override { return paths_.variables(); }
  bool on_main_thread() const final { return std::this_thread::get_id() == main_thread_; }
  std::shared_ptr<MainThreadHandle> main_thread_handle() final { return main_thread_handle_; }
  FsScope& fs_scope() final { return fs_scope_; }
  FsScope& asset_scope() final { return asset_scope_; }
  Service* service(std::string_view name) final;

  // Hands a call to the command handler; a name it does not take is answered
  // with the error "Command <name> not found". A name that begins "plugin:"
  // is a service operation instead: it is checked against the context's
  // permission sets by the invocation's window label ("Command <name> not
  // allowed by ACL"), then handed to its service with the scopes the check
  // kept; an allowed operation that no service serves is answered
  // "<name> is not supported". Main thread.
  void dispatch(Invocation invocation);
  // A web address that a page of window `label` navigated to, for the
  // desktop's browser (shell/navigation_policy.h): handed over as the page's
  // own "plugin:opener|open_url" would be, so that the permission sets and
  // the opener's scope decide; the outcome is only logged. Main thread.
  void open_outside(std::string_view label, std::string_view url);
  // "<name> is not supported".
  static std::string not_supported(std::string_view command);
  // "Command <name> not found": the answer to a name that is no command.
  static std::string command_not_found(std::string_view name);

  // Aborts the process, naming the caller, unless called on the main thread.
  // Always on, in every build.
  void require_main_thread(std::source_location where = std::source_location::current()) const;

  // Whether a window spec fits what the toolkit can make of it under X11:
  // 16-bit window coordinates and sizes, and a title within the bound of
  // shell/window_text.h. Fails with a one-line text naming the label and the
  // value; both shells refuse such a spec in create_window, before any
  // toolkit call.
  static std::expected<void, std::string> check_window_spec(const WindowSpec& spec);
  // The same for a tray icon: its tooltip and menu texts within that bound;
  // both shells refuse such a spec in add_tray.
  static std::expected<void, std::string> check_tray_spec(const tavro::platform::TraySpec& spec);

  // The web inspector and other developer switches: on only for automation
  // runs and debug builds, never for users.
  static bool developer_tools_enabled(bool automation, bool debug_build);
#ifdef NDEBUG
  static constexpr bool kDebugBuild = false;
#else
  static constexpr bool kDebugBuild = true;
#endif

 protected:
  ShellCore(Builder&& builder, Context context, ShellPaths paths);
  // Checks that the shell's own destructor ran teardown().
  ~ShellCore() override;

  // The one teardown order of both shells, called first in their destructors:
  // threads of their own can no longer post, the media server stops (its
  // connections closed, its thread joined), the pools stop (running tasks
  // finish, queued ones are dropped), and only then the toolkit goes
  // (release_toolkit). Main thread.
  void teardown();
  // Starts the media server over the asset scope (shell/media_server.h).
  // One that cannot listen is logged and left out: the pages then get no
  // media base, the player falls back to the asset URL it cannot play, and
  // nothing else changes. Main thread.
  void start_media_server();
  // The running media server, or nullptr.
  const MediaServer* media_server() const { return media_server_.get(); }
  // Releases the windows and whatever else the toolkit holds.
  virtual void release_toolkit() = 0;

  // The services' start_before_display in registration order, the shell's
  // own first; the first failure names its service.
  std::expected<void, BuildError> start_services_before_display();
  // Starts the services in registration order; the first failure names its
  // service.
  std::expected<void, BuildError> init_services();
  // Passes a window event to the window-event handler; a destroyed window's
  // event listeners and service resources go with it. Main thread.
  void window_event(WindowEvent& event);
  // The shell's own services (application, events, paths, and what the
  // toolkit adds): served like the registered ones, before them.
  void add_core_service(std::unique_ptr<Service> service) { core_services_.push_back(std::move(service)); }
  // Which page listens to which event. Main thread.
  EventListeners& event_listeners() {
    require_main_thread();
    return event_listeners_;
  }
  // Creates the context's declared windows, then runs the setup hook once.
  // Fails with the text that ends the program after "Failed to setup app: ".
  std::expected<void, std::string> ready();
  // The exit hooks, in order, the first time it is called; later calls do
  // nothing. Whatever ends the process calls it first.
  void run_exit_hooks(const ProcessEnd& end);
  // The web view of window `label` is gone, and with it its resources.
  // Main thread.
  void web_view_gone(std::string_view label);

  std::shared_ptr<StateRegistry> state_;
  std::unique_ptr<Pools> pools_;
  Context context_;
  ShellPaths paths_;
  std::vector<std::unique_ptr<Service>> services_;
  WindowEventHandler window_event_handler_;
  SetupHook setup_hook_;
  CommandHandler command_handler_;
  std::vector<ExitHook> exit_hooks_;
  std::atomic<bool> exiting_{false};
  // The files the local-file scheme serves: the context's asset scope.
  FsScope asset_scope_;
  // Serves asset_scope_, so it goes before it.
  std::unique_ptr<MediaServer> media_server_;

 private:
  void dispatch_plugin(Invocation invocation);
  std::vector<std::unique_ptr<Service>> core_services_;
  EventListeners event_listeners_;
  ResourceTables resource_tables_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  FsScope fs_scope_;
  std::shared_ptr<MainThreadHandle> main_thread_handle_ = std::make_shared<MainThreadHandle>();
  bool torn_down_ = false;
};

}  // namespace shell
