/*
 * Holds the shell together from construction to teardown and routes the calls of pages. The
 * constructor fixes the folders, file scopes and services; the services start in two phases, and
 * ready opens the configured windows and runs the setup hook. A call enters at dispatch, which
 * sends plugin commands through the access check to a service and hands the rest to the
 * application's command handler. Work posted through MainThreadHandle reaches the shell by a
 * pointer guarded by a mutex. teardown must run before the destructor, which otherwise aborts the
 * process.
 */
#include "shell/shell_core.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/xdg.h"
#include "shell/log.h"
#include "shell/plugin_call.h"
#include "shell/resource_commands.h"
#include "shell/services/core_services.h"
#include "shell/window_text.h"

namespace shell {

// The log folder lies under the data folder, so data_dir must be set before log_dir. resource_dir
// does not depend on the identifier and is not set here.
ShellPaths ShellPaths::for_identifier(const std::string& identifier) {
  ShellPaths p;
  p.data_dir = tavro::base::xdg_data_home() / identifier;
  p.log_dir = p.data_dir / "logs";
  p.cache_dir = tavro::base::xdg_cache_home() / identifier;
  p.config_dir = tavro::base::xdg_config_home() / identifier;
  return p;
}

// Gives the folders that the patterns of the file scopes are resolved against. A user folder that
// xdg_user_dir cannot name becomes an empty path, not an error.
PathVariables ShellPaths::variables() const {
  using tavro::base::xdg_user_dir;
  PathVariables v;
  v.app_data = data_dir;
  // One folder serves both on Linux: the data folder is not roamed.
  v.app_local_data = data_dir;
  v.app_config = config_dir;
  v.app_cache = cache_dir.empty() ? data_dir : cache_dir;
  v.app_log = log_dir;
  v.home = tavro::base::home_dir();
  v.desktop = xdg_user_dir("DESKTOP").value_or(std::filesystem::path());
  v.document = xdg_user_dir("DOCUMENTS").value_or(std::filesystem::path());
  v.download = xdg_user_dir("DOWNLOAD").value_or(std::filesystem::path());
  v.audio = xdg_user_dir("MUSIC").value_or(std::filesystem::path());
  v.video = xdg_user_dir("VIDEOS").value_or(std::filesystem::path());
  v.resource = resource_dir;
  return v;
}

namespace {

constexpr std::string_view kTarget = "karvo::acl";
constexpr std::string_view kShellTarget = "karvo::shell";

// The pages' file scope from the permission sets: every allow entry admits
// reading; only the entries of the application's own folders admit writing
// (a write elsewhere needs a path the user picked). An entry whose variable
// names no folder admits nothing.
FsScope fs_scope_from(const Context& context, const ShellPaths& paths) {
  auto it = context.acl.service_scopes.find("fs");
  if (it == context.acl.service_scopes.end()) return FsScope();
  const PathVariables variables = paths.variables();
  std::vector<PathPattern> read, write, deny;
  // Adds the entry's pattern to `into` and returns its text; when it returns nothing, nothing was
  // added. An entry that is not an object with a text path is skipped without a log line.
  auto resolve = [&](const ScopeValue& entry, std::vector<PathPattern>& into) -> std::optional<std::string> {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return std::nullopt;
    const std::string text = entry["path"].get<std::string>();
    auto pattern = PathPattern::resolve(text, variables);
    if (!pattern) {
      LOG_DEBUG(kTarget, "file scope entry {} admits nothing: {}", text, pattern.error());
      return std::nullopt;
    }
    into.push_back(std::move(*pattern));
    return text;
  };
  for (const auto& entry : it->second.allow) {
    auto text = resolve(entry, read);
    // resolve has just succeeded, so read.back() is this entry's pattern. The test looks at the
    // unresolved text: $APPDATA/notes becomes readable and writable, $DOCUMENT/notes only
    // readable.
    if (text && text->starts_with("$APP")) write.push_back(read.back());
  }
  for (const auto& entry : it->second.deny) resolve(entry, deny);
  return FsScope(std::move(read), std::move(write), std::move(deny));
}

// The files the local-file scheme serves: the context's asset scope, read
// only.
FsScope asset_scope_from(const Context& context, const ShellPaths& paths) {
  const PathVariables variables = paths.variables();
  std::vector<PathPattern> read;
  for (const auto& entry : context.asset_scope) {
    auto pattern = PathPattern::resolve(entry, variables);
    if (pattern) read.push_back(std::move(*pattern));
    else LOG_DEBUG(kTarget, "asset scope entry {} admits nothing: {}", entry, pattern.error());
  }
  return FsScope(std::move(read), {}, {});
}

}  // namespace

// Both scopes are computed from the members context_ and paths_, as the parameters have been moved
// from by then. Members are initialised in the order the class declares them, not the order
// written here, so those two must stay declared ahead of asset_scope_ and fs_scope_.
ShellCore::ShellCore(Builder&& builder, Context context, ShellPaths paths)
    : state_(builder.state()),
      pools_(std::make_unique<Pools>(Pools::default_async_threads(), Pools::default_blocking_threads())),
      context_(std::move(context)),
      paths_(std::move(paths)),
      services_(std::move(builder.services())),
      window_event_handler_(builder.window_event_handler()),
      setup_hook_(builder.setup_hook()),
      command_handler_(builder.command_handler()),
      exit_hooks_(builder.exit_hooks()),
      asset_scope_(asset_scope_from(context_, paths_)),
      fs_scope_(fs_scope_from(context_, paths_)) {
  main_thread_handle_->app_ = this;
  for (auto& service :
       make_core_services(event_listeners_, paths_.variables(), builder.reserved_events(), builder.bundle_type_query()))
    add_core_service(std::move(service));
}

// The exchange lets only the first caller through, so the hooks do not run again if a hook leads
// back here. A later caller returns at once, without waiting for the hooks to finish.
void ShellCore::run_exit_hooks(const ProcessEnd& end) {
  if (exiting_.exchange(true)) return;
  for (const auto& hook : exit_hooks_) hook(end);
}

// Skipping teardown is a programming error: the main thread handle would be left pointing at a
// destroyed shell.
ShellCore::~ShellCore() {
  if (torn_down_) return;
  std::fprintf(stderr, "karvo: a shell was destroyed without its teardown\n");
  std::fflush(stderr);
  std::abort();
}

// Repeated calls do nothing. The handle is cut off first, so a thread still posting gets an error
// while the server, the pools and the toolkit are taken down.
void ShellCore::teardown() {
  require_main_thread();
  if (torn_down_) return;
  {
    // The lock covers only the pointer; held longer, it would keep threads inside post waiting
    // through the rest of the teardown.
    std::lock_guard lock(main_thread_handle_->mutex_);
    main_thread_handle_->app_ = nullptr;
  }
  media_server_.reset();
  pools_.reset();
  release_toolkit();
  torn_down_ = true;
}

// A server that cannot start is not fatal: the failure is logged, media_server_ stays as it was
// and the shell goes on.
void ShellCore::start_media_server() {
  require_main_thread();
  auto server = MediaServer::start(asset_scope_);
  if (!server) {
    LOG_WARN(kShellTarget, "{}; recordings cannot be played", server.error());
    return;
  }
  media_server_ = std::move(*server);
  LOG_DEBUG(kShellTarget, "media server listening on port {}", media_server_->port());
}

// The mutex stays held until the task is queued, so teardown cannot clear app_ between the check
// and the queueing. Success means that the task was queued, not that it has run.
std::expected<void, std::string> MainThreadHandle::post(std::function<void(AppHandle&)> task) {
  std::lock_guard lock(mutex_);
  if (!app_) return std::unexpected(std::string("the event loop has ended"));
  // The task is queued in the shell, which drops its queue before it goes, so
  // the pointer is good whenever the task runs.
  app_->run_on_main_thread([app = app_, task = std::move(task)] { task(*app); });
  return {};
}

void ShellCore::require_main_thread(std::source_location where) const {
  if (on_main_thread()) return;
  std::fprintf(stderr, "karvo: %s must run on the main thread, but was called on another thread (%s:%u)\n",
               where.function_name(), where.file_name(), static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}

namespace {
using tavro::base::shown_text;

// X11 window coordinates are 16-bit signed numbers and sizes 16-bit unsigned
// ones, and GTK keeps both as int: every size must fit the coordinates so
// that the window's far edge can be addressed.
constexpr double kLargestSize = 32767;
constexpr double kSmallestPosition = -32768;
constexpr double kLargestPosition = 32767;

// Both ends are included: 0 and 32767 pass, while -1, 32768, infinity and NaN are refused.
std::expected<void, std::string> check_size(const WindowSpec& spec, std::string_view name, double value) {
  if (std::isfinite(value) && value >= 0 && value <= kLargestSize) return {};
  return std::unexpected(
      fmt::format("window `{}`: {} {} is not a size from 0 to {}", shown_text(spec.label), name, value, kLargestSize));
}

std::expected<void, std::string> check_position(const WindowSpec& spec, std::string_view name, double value) {
  if (std::isfinite(value) && value >= kSmallestPosition && value <= kLargestPosition) return {};
  return std::unexpected(fmt::format("window `{}`: {} {} is not a position from {} to {}", shown_text(spec.label),
                                     name, value, kSmallestPosition, kLargestPosition));
}
}  // namespace

// Stops at the first failure, so the caller hears of one problem at a time. Optional fields are
// checked only when set, the minimum sizes by the same limits as width and height.
std::expected<void, std::string> ShellCore::check_window_spec(const WindowSpec& spec) {
  if (auto r = check_window_text("title", spec.title); !r)
    return std::unexpected(fmt::format("window `{}`: {}", shown_text(spec.label), r.error()));
  if (auto r = check_size(spec, "width", spec.width); !r) return r;
  if (auto r = check_size(spec, "height", spec.height); !r) return r;
  if (spec.min_width) {
    if (auto r = check_size(spec, "min_width", *spec.min_width); !r) return r;
  }
  if (spec.min_height) {
    if (auto r = check_size(spec, "min_height", *spec.min_height); !r) return r;
  }
  if (spec.x) {
    if (auto r = check_position(spec, "x", *spec.x); !r) return r;
  }
  if (spec.y) {
    if (auto r = check_position(spec, "y", *spec.y); !r) return r;
  }
  return {};
}

// The tooltip and the menu texts pass the same check as window titles, and the first bad one ends
// it.
std::expected<void, std::string> ShellCore::check_tray_spec(const tavro::platform::TraySpec& spec) {
  if (auto r = check_window_text("tooltip", spec.tooltip); !r)
    return std::unexpected(fmt::format("tray icon `{}`: {}", spec.id, r.error()));
  for (const auto& item : spec.menu) {
    if (auto r = check_window_text("menu item text", item.text); !r)
      return std::unexpected(fmt::format("tray icon `{}`: {}", spec.id, r.error()));
  }
  return {};
}

bool ShellCore::developer_tools_enabled(bool automation, bool debug_build) { return automation || debug_build; }

std::string ShellCore::command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", tavro::base::shown_text(name));
}

namespace {

// The way back of a call the shell makes itself: its answer is logged.
class LoggedReply : public Responder {
 public:
  // Both texts are kept as the object's own strings, because the answer may come after the text
  // behind the label view is gone.
  LoggedReply(std::string what, std::string_view label)
      : what_(std::move(what)), label_(tavro::base::shown_text(label)) {}
  void respond(Reply reply) override {
    if (reply.ok) LOG_INFO(kShellTarget, "{} label={}", what_, label_);
    else LOG_WARN(kShellTarget, "{} failed label={} error={}", what_, label_, reply.json);
  }

 private:
  std::string what_;
  std::string label_;
};

}  // namespace

// Sends the shell's own request down the same path as a page's call, so the access check applies
// to the given window label. The caller learns nothing of the outcome: LoggedReply logs a refusal
// as a warning. resources is left unset for dispatch to fill in.
void ShellCore::open_outside(std::string_view label, std::string_view url) {
  require_main_thread();
  Invocation invocation;
  invocation.command = "plugin:opener|open_url";
  invocation.payload = json_text(Json{{"url", url}});
  invocation.window_label = std::string(label);
  invocation.responder = std::make_shared<LoggedReply>("opened outside the app url=" + tavro::base::shown_text(url), label);
  dispatch(std::move(invocation));
}

std::string ShellCore::not_supported(std::string_view command) {
  return fmt::format("{} is not supported", tavro::base::shown_text(command));
}

namespace {

// Runs `step` of each service, the shell's own first; the first failure
// names its service.
template <class Step>
std::expected<void, BuildError> each_service(const std::vector<std::unique_ptr<Service>>& core,
                                             const std::vector<std::unique_ptr<Service>>& registered, Step step) {
  // The first failure ends both loops, and steps already done are not undone here.
  for (const auto* services : {&core, &registered}) {
    for (const auto& service : *services) {
      if (auto r = step(*service); !r)
        return std::unexpected(
            BuildError{BuildError::Kind::PluginInitialization, std::string(service->name()), r.error()});
    }
  }
  return {};
}

}  // namespace

std::expected<void, BuildError> ShellCore::start_services_before_display() {
  return each_service(core_services_, services_, [this](Service& s) { return s.start_before_display(*this); });
}

std::expected<void, BuildError> ShellCore::init_services() {
  return each_service(core_services_, services_, [this](Service& s) { return s.init(*this); });
}

// Searches only the registered services, so the name of a core service gives null. The shell keeps
// ownership of the result.
Service* ShellCore::service(std::string_view name) {
  for (auto& service : services_)
    if (service->name() == name) return service.get();
  return nullptr;
}

void ShellCore::dispatch(Invocation invocation) {
  require_main_thread();
  // The tables are found by window label unless the caller supplied them; this must precede the
  // move below, which gives the invocation away.
  if (!invocation.resources) invocation.resources = resource_tables_.of(invocation.window_label);
  if (invocation.command.starts_with("plugin:")) return dispatch_plugin(std::move(invocation));
  // Copied first, because the handler gets the invocation itself and may change it; the not-found
  // answer still needs both. A handler that returns true has taken over the answering.
  auto responder = invocation.responder;
  const std::string command = invocation.command;
  bool taken = false;
  if (command_handler_) taken = command_handler_(*this, invocation);
  if (!taken && responder) responder->respond(Reply::error(command_not_found(command)));
}

// Checks access before anything else, then tries the resource commands, the core services and the
// registered ones in that order. For plugin:window|minimize the service is window and the
// operation minimize.
void ShellCore::dispatch_plugin(Invocation invocation) {
  // Every page that can call reaches us from the app's own scheme: the
  // toolkit shell refuses calls from any other page before this.
  auto scopes = check_call(context_.acl, invocation.command, invocation.window_label, PageOrigin::Local);
  if (!scopes) {
    LOG_DEBUG(kTarget, "refused {} label={}", tavro::base::shown_text(invocation.command),
              tavro::base::shown_text(invocation.window_label));
    if (invocation.responder) invocation.responder->respond(Reply::error(scopes.error()));
    return;
  }
  // The resource tables' own command, answered by the shell.
  if (answer_resource_command(invocation)) return;
  PluginCall call;
  call.app = this;
  call.command = invocation.command;
  call.operation = std::string(plugin_operation_of(invocation.command));
  call.window_label = std::move(invocation.window_label);
  call.payload = std::move(invocation.payload);
  call.scopes = std::move(*scopes);
  call.responder = std::move(invocation.responder);
  call.resources = std::move(invocation.resources);
  // A view owns no text, so call.command must stay unchanged until the search ends.
  const std::string_view key = plugin_service_of(call.command);
  for (auto* list : {&core_services_, &services_}) {
    for (auto& service : *list) {
      if (service->name() != key) continue;
      // The first service of that name settles the call: false means it does not know the
      // operation, and no later one is tried. A registered service therefore cannot replace a core
      // one of the same name.
      if (service->call(call)) return;
      call.reject(not_supported(call.command));
      return;
    }
  }
  call.reject(not_supported(call.command));
}

void ShellCore::web_view_gone(std::string_view label) {
  require_main_thread();
  resource_tables_.drop(label);
}

// The application's handler runs first, so it sees a destroyed window before the listeners and
// services are told to forget it.
void ShellCore::window_event(WindowEvent& event) {
  require_main_thread();
  if (window_event_handler_) window_event_handler_(*this, event);
  if (event.kind == WindowEventKind::Destroyed) {
    event_listeners_.forget(event.label);
    for (auto* list : {&core_services_, &services_})
      for (auto& service : *list) service->window_destroyed(event.label);
  }
}

// The configured windows come before the setup hook, so the hook can find them by label. A window
// that cannot be created ends the start before the hook runs, and windows opened earlier are not
// closed here.
std::expected<void, std::string> ShellCore::ready() {
  require_main_thread();
  for (const auto& spec : context_.windows) {
    // An automation session may have asked for the main view before the loop
    // was ready; that window already exists.
    if (get_window(spec.label)) continue;
    if (auto w = create_window(spec); !w) return std::unexpected(w.error());
  }
  if (setup_hook_) {
    if (auto r = setup_hook_(*this); !r) return std::unexpected(fmt::format("failed to run setup hook: {}", r.error()));
  }
  return {};
}

}  // namespace shell
