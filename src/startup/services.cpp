#include "startup/services.h"

#include "app-config/updater_config.h"
#include "shell/log_service.h"
#include "updater/lib.h"

namespace tavro::startup {
namespace {

// A service whose behaviour lands with its own subsystem; it holds its place
// in the order so that the order never changes when it arrives.
class PendingService : public shell::Service {
 public:
  explicit PendingService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> init(shell::AppHandle&) override { return {}; }

 private:
  std::string_view name_;
};

constexpr std::string_view kNames[] = {"deep-link", "single-instance", "opener",   "os",
                                       "fs",        "http",            "notification", "global-shortcut",
                                       "sql",       "updater",         "log",      "dialog"};

}  // namespace

void register_services(shell::Builder& builder, updater::ProcessRecord process) {
  for (std::string_view name : kNames) {
    if (name == "log")
      builder.service(shell::make_log_service());
    else if (name == updater::kServiceName)
      builder.service(updater::updater_service(app_config::updater_plugin_config(), std::move(process)));
    else
      builder.service(std::make_unique<PendingService>(name));
  }
}

}  // namespace tavro::startup
