#include "bridge/dispatch.h"

#include <nlohmann/json.hpp>

#include "sentry/client.h"
#include "shell/log.h"

namespace tavro::bridge {
namespace {

constexpr std::string_view kRoot = "tavrodesktop_lib";

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command,
                     key);
}

void set_sentry_enabled(shell::AppHandle& app, shell::Invocation& inv) {
  const auto* text = std::get_if<std::string>(&inv.payload);
  auto args = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!args.is_object() || !args.contains("enabled")) {
    inv.responder->respond(shell::Reply::error(missing_key(inv.command, "enabled")));
    return;
  }
  if (!args["enabled"].is_boolean()) {
    inv.responder->respond(shell::Reply::error(
        fmt::format("invalid args `enabled` for command `{}`: invalid type: {}, expected a boolean", inv.command,
                    args["enabled"].dump())));
    return;
  }
  const bool enabled = args["enabled"].get<bool>();
  app.state().get<sentry::SentryRuntime>().set_enabled(enabled);
  LOG_INFO(kRoot, "Sentry runtime enabled={}", enabled);
  inv.responder->respond(shell::Reply::value("null"));
}

}  // namespace

bool dispatch_command(shell::AppHandle& app, shell::Invocation& inv) {
  if (inv.command == "set_sentry_enabled") {
    set_sentry_enabled(app, inv);
    return true;
  }
  if (inv.command == "exit_app") {
    inv.responder->respond(shell::Reply::value("null"));
    app.exit(0);
    return true;
  }
  return false;
}

}  // namespace tavro::bridge
