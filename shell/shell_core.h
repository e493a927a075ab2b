// ShellCore: what GtkShell and TestShell share: the managed state, the pools,
// the context, the services' start, command hand-over with its "not found"
// answer, window events, and the ready step (declared windows, then setup).
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "shell/app_handle.h"
#include "shell/build_error.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace shell {

struct ShellPaths {
  std::filesystem::path data_dir;
  std::filesystem::path log_dir;
  // Caches that may be deleted at any time (the web views' caches). Empty:
  // under data_dir.
  std::filesystem::path cache_dir = {};
  // The files installed with the application (platform::resource_dir_for).
  // Empty: not known.
  std::filesystem::path resource_dir = {};
  // $XDG_DATA_HOME/<identifier>, its "logs" folder and
  // $XDG_CACHE_HOME/<identifier> (base/xdg.h gives the fallbacks).
  static ShellPaths for_identifier(const std::string& identifier);
};

class ShellCore : public AppHandle {
 public:
  StateRegistry& state() override { return *state_; }
  Pools& pools() override { return *pools_; }
  const Context& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override { return paths_.data_dir; }
  std::filesystem::path app_log_dir() const override { return paths_.log_dir; }
  std::expected<std::filesystem::path, std::string> app_resource_dir() const override;

  // Hands a call to the command handler; a name it does not take is answered
  // with the error "Command <name> not found". Main thread.
  void dispatch(Invocation invocation);

 protected:
  ShellCore(Builder&& builder, Context context, ShellPaths paths);

  // Starts the services in registration order; the first failure names its
  // service.
  std::expected<void, BuildError> init_services();
  // Passes a window event to the window-event handler. Main thread.
  void window_event(WindowEvent& event);
  // Creates the context's declared windows, then runs the setup hook once.
  // Fails with the text that ends the program after "Failed to setup app: ".
  std::expected<void, std::string> ready();

  std::shared_ptr<StateRegistry> state_;
  std::unique_ptr<Pools> pools_;
  Context context_;
  ShellPaths paths_;
  std::vector<std::unique_ptr<Service>> services_;
  WindowEventHandler window_event_handler_;
  SetupHook setup_hook_;
  CommandHandler command_handler_;
};

}  // namespace shell
