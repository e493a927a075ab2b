/*
 * Handles the one command that closes a resource: it reads the id from the payload, closes that
 * entry in the invocation's table and responds. Any other command returns false untouched, so the
 * caller can pass it on.
 */
#include "shell/resource_commands.h"

#include "json/codec.h"
#include "json/parse.h"
#include "shell/argument_texts.h"
#include "shell/resource_table.h"

namespace shell {
namespace {

// The command's name in its argument errors: the part after the bar.
constexpr std::string_view kCommandName = "close";
constexpr std::string_view kKey = "rid";

// Checks run from payload form to JSON, key and type; the first failure gives the error, worded
// for the same key and command.
std::expected<ResourceId, std::string> read_rid(const Payload& payload) {
  const auto* text = std::get_if<std::string>(&payload);
  if (!text) return std::unexpected(argument_error(kKey, kCommandName, bytes_payload_reason(kCommandName, kKey)));
  auto arguments = tavro::json::parse_value(*text);
  if (!arguments) return std::unexpected(argument_error(kKey, kCommandName, arguments.error().message()));
  const tavro::json::Value* rid = arguments->find(kKey);
  if (!rid) return std::unexpected(argument_error(kKey, kCommandName, missing_key_reason(kCommandName, kKey)));
  auto id = tavro::json::read_as<ResourceId>(*rid);
  if (!id) return std::unexpected(argument_error(kKey, kCommandName, id.error()));
  return *id;
}

}  // namespace

bool answer_resource_command(Invocation& invocation) {
  if (invocation.command != kCloseResourceCommand) return false;
  // Without a responder the call counts as handled, and the entry stays open.
  if (!invocation.responder) return true;
  auto rid = read_rid(invocation.payload);
  if (!rid) {
    invocation.responder->respond(Reply::error(rid.error()));
    return true;
  }
  auto closed = invocation.resources->close(*rid);
  // This is the JSON text for null, not a string.
  invocation.responder->respond(closed ? Reply::value("null") : Reply::error(closed.error()));
  return true;
}

}  // namespace shell
