// The synchronous wrappers whose bodies are part of the wrapper itself.
#include "bridge/commands.h"
#include "bridge/reply.h"
#include "sentry/client.h"

namespace tavro::bridge {

// A missing or non-boolean `enabled` is rejected before the client is called, so the switch keeps
// its value.
void set_sentry_enabled(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  auto enabled = call.value<bool>("enabled");
  if (!enabled) return call.reject(enabled.error());
  sentry::set_sentry_enabled(runtime->get(), *enabled);
  call.resolve(std::string(json_null));
}

// Both arguments are read although neither is used, so a malformed call gets its argument error
// and a well-formed one the platform error.
void show_macos_user_notification(Call& call) {
  auto title = call.value<std::string>("title");
  if (!title) return call.reject(title.error());
  auto body = call.value<std::string>("body");
  if (!body) return call.reject(body.error());
  call.reject("show_macos_user_notification: not supported on this platform");
}

}  // namespace tavro::bridge
