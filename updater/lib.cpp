/*
 * Connects the updater to the window shell. updater_service packs its arguments into an
 * UpdaterService without checking them; when the shell calls init, init_updater_state reads the
 * configuration, parses the version and registers the finished UpdaterState. Page calls arrive
 * through call, which passes them on together with the command environment. A failure in init
 * comes back as text and leaves no state registered.
 */
#include "updater/lib.h"

#include <fmt/format.h>

#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"

namespace tavro::updater {
namespace {

class UpdaterService : public shell::Service {
 public:
  UpdaterService(json::Value config, ProcessRecord process, std::shared_ptr<platform::InstallerLauncher> launcher,
                 CommandEnvironment environment)
      : config_(std::move(config)),
        process_(std::move(process)),
        launcher_(std::move(launcher)),
        environment_(std::move(environment)) {}
  std::string_view name() const override { return kServiceName; }
  std::expected<void, std::string> init(shell::AppHandle& app) override {
    // The process record and the launcher are moved out, so init is good for one run only: a
    // second would pass on a null launcher.
    return init_updater_state(app, config_, std::move(process_), std::move(launcher_));
  }
  bool call(shell::PluginCall& call) override { return updater_command_handler(call, environment_); }

 private:
  json::Value config_;
  ProcessRecord process_;
  std::shared_ptr<platform::InstallerLauncher> launcher_;
  CommandEnvironment environment_;
};

}  // namespace

std::expected<void, std::string> init_updater_state(shell::AppHandle& app, const json::Value& config,
                                                    ProcessRecord process,
                                                    std::shared_ptr<platform::InstallerLauncher> launcher) {
  auto read = load_updater_config(config);
  if (!read)
    return std::unexpected(fmt::format("Error deserializing 'plugins.{}' within your Karvo configuration: {}",
                                       kServiceName, read.error()));
  const shell::Context& context = app.context();
  auto version = semver::parse(context.version);
  if (!version)
    return std::unexpected(fmt::format("the application's version `{}` is not a semantic version: {}",
                                       context.version, version.error().text()));
  auto state = std::make_shared<UpdaterState>();
  state->config = std::move(*read);
  // The product name is copied from the shell's const context; the version and the process record
  // are moved in and must not be read after this.
  state->environment = AppEnvironment{context.product_name, std::move(*version), std::move(process)};
  // The shell outlives every task that could run the hook: its pools stop
  // before it goes.
  state->on_before_exit = std::make_shared<const std::function<void()>>([&app] { app.clean_up_before_exit(); });
  // May be null, which is the header's default; it is stored as it comes.
  state->installer_launcher = std::move(launcher);
  // Registered last, so that whoever looks the state up finds it filled in.
  app.state().manage(std::move(state));
  return {};
}

std::unique_ptr<shell::Service> updater_service(json::Value config, ProcessRecord process,
                                                std::shared_ptr<platform::InstallerLauncher> launcher,
                                                CommandEnvironment environment) {
  return std::make_unique<UpdaterService>(std::move(config), std::move(process), std::move(launcher),
                                          std::move(environment));
}

}  // namespace tavro::updater
