/*
 * Stores a call's argument text as a payload and finds single members in it. from_text itself
 * reports no error: a parse fault becomes the payload's string alternative, and each later look-up
 * returns it.
 */
#include "bridge/arguments.h"

#include "json/parse.h"
#include "shell/argument_texts.h"

namespace tavro::bridge {

CallPayload CallPayload::from_text(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) return CallPayload(Body(value.error().message()));
  return from_json(std::move(*value));
}

std::expected<std::reference_wrapper<const json::Value>, std::string> look_up_argument(const ArgumentItem& item) {
  if (const std::string* reason = item.payload.unreadable()) return std::unexpected(*reason);
  if (item.payload.is_raw_bytes()) return std::unexpected(shell::bytes_payload_reason(item.command, item.key));
  // json() is null for the other two alternatives, so both must be ruled out before this
  // dereference.
  if (const json::Value* member = item.payload.json()->find(item.key)) return std::cref(*member);
  return std::unexpected(shell::missing_key_reason(item.command, item.key));
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  return shell::argument_error(key, command, reason);
}

}  // namespace tavro::bridge
