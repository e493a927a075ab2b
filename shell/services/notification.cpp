#include "shell/services/notification.h"

#include <libnotify/notify.h>

#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/plugin_call.h"

namespace shell {
namespace {

// Whether the daemon reads the body as markup: it lists "body-markup".
bool daemon_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* c = caps; c; c = c->next)
    if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) found = true;
  g_list_free_full(caps, g_free);
  return found;
}

// The body is the page's plain text (a file title, say): a daemon that
// reads markup would drop "&" and take "<b>" for bold, so it gets the text
// escaped and shows it as typed.
std::string shown_body(const std::string& body) {
  if (body.empty() || !daemon_reads_body_markup()) return body;
  gchar* escaped = g_markup_escape_text(body.c_str(), -1);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

class NotificationService : public Service {
 public:
  ~NotificationService() override {
    if (notify_is_initted()) notify_uninit();
  }
  std::string_view name() const override { return "notification"; }
  std::expected<void, std::string> init(AppHandle& app) override {
    // Needs no bus yet: the daemon is reached when a notification is shown.
    const std::string& product = app.context().product_name;
    if (!notify_init(product.empty() ? "app" : product.c_str()))
      return std::unexpected(std::string("cannot start libnotify"));
    return {};
  }

  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op == "is_permission_granted") {
      call.resolve(true);
    } else if (op == "request_permission") {
      call.resolve("granted");
    } else if (op == "notify") {
      auto args = call.args();
      if (!args) {
        call.reject(args.error());
        return true;
      }
      const Json options = args->contains("options") ? (*args)["options"] : Json(nullptr);
      if (!options.is_object()) {
        call.reject(invalid_args(op, "options", "expected an object"));
        return true;
      }
      auto title = text_arg(options, op, "title");
      auto body = optional_text_arg(options, op, "body");
      if (!title || !body) {
        call.reject(!title ? title.error() : body.error());
        return true;
      }
      call.app->pools().spawn_blocking([call, title = *title, plain = body->value_or("")] {
        const std::string body = shown_body(plain);
        NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
        GError* error = nullptr;
        const bool shown = notify_notification_show(n, &error);
        g_object_unref(n);
        if (shown) return call.resolve(nullptr);
        std::string text = error ? error->message : "the notification was not shown";
        if (error) g_error_free(error);
        call.reject(text);
      });
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_notification_service() { return std::make_unique<NotificationService>(); }

}  // namespace shell
