/*
 * Puts three probe commands in front of another command handler. The returned function compares
 * the command's name, answers its own commands through the invocation's responder and passes the
 * rest to `inner`; true means the command was taken.
 */
#include "shell/automation_commands.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "shell/app_handle.h"

namespace shell {
namespace {

// A payload that is not text, not valid JSON or not an object gives an empty object, so callers
// only test for the keys they need.
nlohmann::json args_of(const Invocation& inv) {
  const auto* text = std::get_if<std::string>(&inv.payload);
  if (!text) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

CommandHandler with_automation_commands(CommandHandler inner) {
  return [inner = std::move(inner)](AppHandle& app, Invocation& inv) -> bool {
    if (inv.command == "karvo_automation_echo") {
      auto args = args_of(inv);
      inv.responder->respond(Reply::value(args.contains("value") ? args["value"].dump() : "null"));
      return true;
    }
    if (inv.command == "karvo_automation_clock") {
      // Microseconds of the monotonic clock: timing of the transport from a
      // page whose own clock is coarse.
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
      inv.responder->respond(Reply::value(std::to_string(us)));
      return true;
    }
    if (inv.command == "karvo_automation_emit") {
      auto args = args_of(inv);
      if (!args.contains("event") || !args["event"].is_string()) {
        inv.responder->respond(Reply::error("karvo_automation_emit needs a text `event`"));
        return true;
      }
      std::string event = args["event"].get<std::string>();
      std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
      // The join makes emit return before the reply goes out, and keeps `app` valid for the
      // thread. The calling thread is blocked meanwhile, so emit must not wait for it.
      std::thread([&app, event, payload] { app.emit(event, payload); }).join();
      inv.responder->respond(Reply::value("null"));
      return true;
    }
    // An empty `inner` counts as not handling the command.
    return inner ? inner(app, inv) : false;
  };
}

}  // namespace shell
