#include "updater/lib.h"

#include <fmt/format.h>

#include "shell/app_handle.h"
#include "shell/context.h"

namespace tavro::updater {
namespace {

class UpdaterService : public shell::Service {
 public:
  UpdaterService(json::Value config, ProcessRecord process) : config_(std::move(config)), process_(std::move(process)) {}
  std::string_view name() const override { return kServiceName; }
  std::expected<void, std::string> init(shell::AppHandle& app) override {
    return init_updater_state(app, config_, std::move(process_));
  }

 private:
  json::Value config_;
  ProcessRecord process_;
};

}  // namespace

std::expected<void, std::string> init_updater_state(shell::AppHandle& app, const json::Value& config,
                                                    ProcessRecord process) {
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
  state->environment = AppEnvironment{context.product_name, std::move(*version), std::move(process)};
  app.state().manage(std::move(state));
  return {};
}

std::unique_ptr<shell::Service> updater_service(json::Value config, ProcessRecord process) {
  return std::make_unique<UpdaterService>(std::move(config), std::move(process));
}

}  // namespace tavro::updater
