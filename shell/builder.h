// Builder: what start-up registers before the shell exists: services in
// order, the window-event handler, the setup routine, the managed state, the
// command handler, the program's own event names and its installer kind. A shell (GtkShell or TestShell) is built from it and
// the application context.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.h"
#include "shell/state_registry.h"
#include "shell/window.h"

namespace shell {

class AppHandle;
struct PluginCall;

// A service of the shell (deep links, single instance, log, ...).
// start_before_display, then init, run once while the shell is built, in
// registration order; an error fails the build with "<name>: <error>".
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Runs once while the shell is built, in registration order, before the
  // toolkit opens the display and before any init: for what must be done
  // also where no display can be opened (a later launch handing its
  // arguments to the instance that runs). Nothing of the toolkit exists
  // yet. An error fails the build as init's does.
  virtual std::expected<void, std::string> start_before_display(AppHandle&) { return {}; }
  virtual std::expected<void, std::string> init(AppHandle& app) = 0;
  // A page's call of "plugin:<name>|<operation>" that the permission sets
  // allowed. Returns false for an operation the service does not serve (the
  // shell then answers "<command> is not supported"); true when it answers
  // the call, at once or later. Main thread.
  virtual bool call(PluginCall&) { return false; }
  // The window `label` is gone: what its pages held goes with it. Main thread.
  virtual void window_destroyed(std::string_view /*label*/) {}
};

using WindowEventHandler = std::function<void(AppHandle&, WindowEvent&)>;
// The name of the installer kind the running program came with ("deb",
// "nsis"), or none for a program that no installer delivered.
using BundleTypeQuery = std::function<std::optional<std::string>()>;
using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;

// How the process is about to end: a requested exit with its code, or a
// fatal error of the event loop (code 101 and its message).
struct ProcessEnd {
  int code = 0;
  std::string fatal_message;
};
// Runs on the thread that ends the process, once, just before it ends.
using ExitHook = std::function<void(const ProcessEnd&)>;

class Builder {
 public:
  Builder() : state_(std::make_shared<StateRegistry>()) {}

  Builder& service(std::unique_ptr<Service> s) {
    services_.push_back(std::move(s));
    return *this;
  }
  Builder& on_window_event(WindowEventHandler h) {
    window_event_ = std::move(h);
    return *this;
  }
  Builder& setup(SetupHook h) {
    setup_ = std::move(h);
    return *this;
  }
  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    state_->manage<T>(std::move(object));
    return *this;
  }
  Builder& invoke_handler(CommandHandler h) {
    command_handler_ = std::move(h);
    return *this;
  }
  // Hooks run in the order added.
  Builder& before_exit(ExitHook h) {
    exit_hooks_.push_back(std::move(h));
    return *this;
  }
  // Names of events that only the native side sends: the pages may listen
  // to them, never emit them.
  Builder& reserve_events(std::vector<std::string> names) {
    for (auto& name : names) reserved_events_.push_back(std::move(name));
    return *this;
  }
  // What "plugin:app|bundle_type" answers; without one the operation is not
  // served.
  Builder& bundle_type(BundleTypeQuery query) {
    bundle_type_ = std::move(query);
    return *this;
  }

  std::vector<std::unique_ptr<Service>>& services() { return services_; }
  const WindowEventHandler& window_event_handler() const { return window_event_; }
  const SetupHook& setup_hook() const { return setup_; }
  const CommandHandler& command_handler() const { return command_handler_; }
  const std::vector<ExitHook>& exit_hooks() const { return exit_hooks_; }
  std::shared_ptr<StateRegistry> state() const { return state_; }
  const std::vector<std::string>& reserved_events() const { return reserved_events_; }
  const BundleTypeQuery& bundle_type_query() const { return bundle_type_; }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  WindowEventHandler window_event_;
  SetupHook setup_;
  CommandHandler command_handler_;
  std::vector<ExitHook> exit_hooks_;
  std::vector<std::string> reserved_events_;
  BundleTypeQuery bundle_type_;
  std::shared_ptr<StateRegistry> state_;
};

}  // namespace shell
