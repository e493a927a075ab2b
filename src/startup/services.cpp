/*
 * Walks one table of names and registers a service for each, so the table alone sets the order.
 * Services that need a face or the updater's configuration are built in register_services; the
 * others come from make(), which falls back to a placeholder. The builder is then given the
 * reserved event names and a callback for the bundle type.
 */
#include "startup/services.h"

#include <optional>
#include <string>

#include "app-config/updater_config.h"
#include "shell/log_service.h"
#include "shell/services/fs.h"
#include "shell/services/http.h"
#include "shell/services/notification.h"
#include "shell/services/opener.h"
#include "shell/services/os.h"
#include "shell/services/sql.h"
#include "startup/native_events.h"
#include "updater/bundle_kind.h"
#include "updater/lib.h"
#include "window/main_window.h"

namespace tavro::startup {
namespace {

// A service whose behaviour lands with its own subsystem; it holds its place
// in the order so that the order never changes when it arrives.
class PendingService : public shell::Service {
 public:
  // Only a view is stored, so the name must outlive the service; the names from kNames are
  // literals and do.
  explicit PendingService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> init(shell::AppHandle&) override { return {}; }

 private:
  std::string_view name_;
};

// Changing the order here changes the registration order. A name that no branch knows still takes
// its place, as a PendingService.
constexpr std::string_view kNames[] = {"deep-link", "single-instance", "opener",   "os",
                                       "fs",        "http",            "notification", "global-shortcut",
                                       "sql",       "updater",         "log",      "dialog",
                                       "secret"};

std::unique_ptr<shell::Service> make(std::string_view name,
                                     const std::function<std::unique_ptr<shell::Service>()>& dialogs) {
  if (name == "opener") return shell::make_opener_service();
  if (name == "os") return shell::make_os_service();
  if (name == "fs") return shell::make_fs_service();
  if (name == "http") return shell::make_http_service();
  if (name == "notification") return shell::make_notification_service();
  if (name == "sql") return shell::make_sql_service();
  if (name == "log") return shell::make_log_service();
  // Without a dialog factory this falls through to the placeholder, so "dialog" keeps its position
  // in the order.
  if (name == "dialog" && dialogs) return dialogs();
  return std::make_unique<PendingService>(name);
}

}  // namespace

// `platform` is taken by value because the updater branch moves `process` and `installer_launcher`
// out of it. That is sound only while "updater" occurs once in kNames; the other faces are passed
// without being moved.
void register_services(shell::Builder& builder, ServicePlatform platform) {
  for (std::string_view name : kNames) {
    if (name == "deep-link")
      builder.service(std::make_unique<shell::services::DeepLinkService>(platform.scheme_registrar, platform.launch.args));
    else if (name == "single-instance")
      builder.service(std::make_unique<shell::services::SingleInstanceService>(
          window::on_second_instance, platform.single_instance, platform.launch, platform.end_process));
    else if (name == "global-shortcut")
      builder.service(std::make_unique<shell::services::GlobalShortcutService>(platform.key_grabber));
    else if (name == shell::services::SecretService::kName)
      builder.service(std::make_unique<shell::services::SecretService>(platform.secret_store));
    else if (name == updater::kServiceName)
      builder.service(updater::updater_service(app_config::updater_plugin_config(), std::move(platform.process),
                                               std::move(platform.installer_launcher)));
    else
      builder.service(make(name, platform.dialogs));
  }
  builder.reserve_events(native_event_names());
  // The kind is worked out when the callback runs, not at registration; a kind without a name
  // gives no value.
  builder.bundle_type([]() -> std::optional<std::string> {
    auto name = updater::bundle_kind_name(updater::current_bundle_kind());
    return name ? std::optional<std::string>(*name) : std::nullopt;
  });
}

}  // namespace tavro::startup
