#include "startup/services.h"

#include "shell/log_service.h"
#include "window/main_window.h"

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

void register_services(shell::Builder& builder, ServicePlatform platform) {
  for (std::string_view name : kNames) {
    if (name == "deep-link")
      builder.service(std::make_unique<shell::services::DeepLinkService>(platform.scheme_registrar, platform.launch.args));
    else if (name == "single-instance")
      builder.service(std::make_unique<shell::services::SingleInstanceService>(
          window::on_second_instance, platform.single_instance, platform.launch, platform.end_process));
    else if (name == "global-shortcut")
      builder.service(std::make_unique<shell::services::GlobalShortcutService>(platform.key_grabber));
    else if (name == "log")
      builder.service(shell::make_log_service());
    else
      builder.service(std::make_unique<PendingService>(name));
  }
}

}  // namespace tavro::startup
