// Argument reading of command calls: the call's payload, the look-up of one
// argument by its key, and the argument error that rejects a call.
//
// Guaranteed: every fault is one line of text, "invalid args `<key>` for
// command `<command>`: <reason>". A payload text that is not a JSON value
// (a syntax fault, a lone surrogate escape, nesting past 128) gives its own
// reason with its position for every key, not a missing key. Pure functions
// of their arguments; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace tavro::bridge {

// The payload of one command call: the parsed argument object, the raw bytes
// that a call sent in its place, or the reason its text could not be read.
class CallPayload {
 public:
  // Parses the call's argument text.
  static CallPayload from_text(std::string_view text);
  static CallPayload from_json(json::Value arguments) { return CallPayload(Body(std::move(arguments))); }
  static CallPayload from_raw_bytes(std::vector<std::uint8_t> bytes) { return CallPayload(Body(std::move(bytes))); }

  bool is_raw_bytes() const noexcept { return std::holds_alternative<std::vector<std::uint8_t>>(body_); }
  // The parsed arguments, or nullptr for raw bytes or an unreadable text.
  const json::Value* json() const noexcept { return std::get_if<json::Value>(&body_); }
  // Why the text could not be read ("<reason> at line <l> column <c>"), or
  // nullptr when it was.
  const std::string* unreadable() const noexcept { return std::get_if<std::string>(&body_); }

 private:
  using Body = std::variant<json::Value, std::vector<std::uint8_t>, std::string>;
  explicit CallPayload(Body body) : body_(std::move(body)) {}
  Body body_;
};

// One argument of one call: the command's name, the argument's key and the payload.
struct ArgumentItem {
  std::string_view command;
  std::string_view key;
  const CallPayload& payload;
};

// The member under the item's key. Reasons: the text's own reason when the
// payload text is not JSON; "command {} expected a value for key {} but the
// IPC call used a bytes payload" for raw bytes; "command {} missing required
// key {}" when the payload is not an object or lacks the key. A member whose
// value is null is found and handed on like any other.
std::expected<std::reference_wrapper<const json::Value>, std::string> look_up_argument(const ArgumentItem& item);

// "invalid args `{key}` for command `{command}`: {reason}", the text with which a
// call is rejected (the bridge replies with it as a JSON string).
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason);

// Looks the item up and reads it with `read` (a json::Value ->
// std::expected<T, reason> function such as a record reader); either fault
// becomes the argument error.
template <class Read>
auto decode_argument_with(const ArgumentItem& item, Read&& read)
    -> std::expected<typename std::invoke_result_t<Read, const json::Value&>::value_type, std::string> {
  auto value = look_up_argument(item);
  if (!value) return std::unexpected(argument_error(item.key, item.command, value.error()));
  auto decoded = std::invoke(read, value->get());
  if (!decoded) return std::unexpected(argument_error(item.key, item.command, decoded.error()));
  return std::move(*decoded);
}

// The same for a plain argument read by its kind: a text (label, path), a flag, a
// number, an optional of those (null gives none), a list...
template <class T, class K = json::Kind<T>>
std::expected<T, std::string> decode_argument(const ArgumentItem& item) {
  return decode_argument_with(item, [](const json::Value& value) { return json::read_as<T, K>(value); });
}

}  // namespace tavro::bridge
