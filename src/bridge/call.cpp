/*
 * Gives a handler its arguments and sends its reply. An argument request goes through item(),
 * which parses the payload once and keeps the result for later keys, so a call whose arguments are
 * never asked for is never parsed. Replies sent through Call go through a LaterReply, so immediate
 * and delayed answers reach the same responder.
 */
#include "bridge/call.h"

#include <fmt/format.h>

#include <memory>
#include <variant>

#include "bridge/reply.h"
#include "shell/resource_table.h"

namespace tavro::bridge {
namespace {

CallPayload read_payload(const shell::Payload& payload) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&payload)) return CallPayload::from_raw_bytes(*bytes);
  return CallPayload::from_text(std::get<std::string>(payload));
}

}  // namespace

Call::Call(shell::AppHandle& app, shell::Invocation invocation) : app_(app), invocation_(std::move(invocation)) {
  // A call that did not come through a shell's hand-over has no web view;
  // it gets a table of its own, which goes with the call.
  if (!invocation_.resources) invocation_.resources = std::make_shared<shell::ResourceTable>();
}

ArgumentItem Call::item(std::string_view key) {
  if (!payload_) payload_.emplace(read_payload(invocation_.payload));
  return ArgumentItem{invocation_.command, key, *payload_};
}

std::expected<std::optional<std::string>, std::string> Call::optional_text(std::string_view key) {
  const ArgumentItem argument = item(key);
  // Only a parsed payload without the key counts as left out. When json() gives null, as for a
  // bytes payload, decode_argument must still run so that the handler gets an error and not an
  // empty option.
  if (const json::Value* arguments = argument.payload.json(); arguments && !arguments->find(key)) {
    return std::optional<std::string>();
  }
  return decode_argument<std::optional<std::string>>(argument);
}

std::string Call::state_not_managed(std::string_view key, std::string_view type) const {
  return argument_error(key, invocation_.command,
                              fmt::format("no managed state of type {} is registered", type));
}

void LaterReply::resolve(std::string json_text) const {
  responder_->respond(shell::Reply::value(std::move(json_text)));
}

void LaterReply::reject(std::string_view error_text) const {
  responder_->respond(shell::Reply{false, command_error_to_json(error_text)});
}

void Call::resolve(std::string json_text) { reply_later().resolve(std::move(json_text)); }

void Call::reject(std::string_view error_text) { reply_later().reject(error_text); }

void Call::finish(const std::expected<void, std::string>& result) {
  // A command without a result still has to answer, so success is sent as JSON null.
  if (result) return resolve(std::string(json_null));
  reject(result.error());
}

}  // namespace tavro::bridge
