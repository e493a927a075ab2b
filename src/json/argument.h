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

// Argument decoding of command calls: look the argument's key up in the call's
// payload, read the member's value, and on a fault give the argument error.
namespace tavro::json {

// The payload of one command call: the parsed argument object, or the raw bytes
// that a call sent in its place.
class CallPayload {
 public:
  static CallPayload from_json(Value arguments) { return CallPayload(std::move(arguments)); }
  static CallPayload from_raw_bytes(std::vector<std::uint8_t> bytes) { return CallPayload(std::move(bytes)); }

  bool is_raw_bytes() const noexcept { return body_.index() == 1; }
  // The parsed arguments, or nullptr for raw bytes.
  const Value* json() const noexcept { return std::get_if<Value>(&body_); }
  // The raw bytes, or nullptr for a JSON payload.
  const std::vector<std::uint8_t>* raw_bytes() const noexcept { return std::get_if<1>(&body_); }

 private:
  explicit CallPayload(std::variant<Value, std::vector<std::uint8_t>> body) : body_(std::move(body)) {}
  std::variant<Value, std::vector<std::uint8_t>> body_;
};

// One argument of one call: the command's name, the argument's key and the payload.
struct ArgumentItem {
  std::string_view command;
  std::string_view key;
  const CallPayload& payload;
};

// The member under the item's key. Reasons: "command {} missing required key {}"
// when the payload is not an object or lacks the key; "command {} expected a value
// for key {} but the IPC call used a bytes payload" for raw bytes. A member whose
// value is null is found and handed on like any other.
std::expected<std::reference_wrapper<const Value>, std::string> look_up_argument(const ArgumentItem& item);

// "invalid args `{key}` for command `{command}`: {reason}", the text with which a
// call is rejected (the bridge replies with it as a JSON string).
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason);

// Looks the item up and reads it with `read` (a Value -> std::expected<T, reason>
// function such as a record reader); either fault becomes the argument error.
template <class Read>
auto decode_argument_with(const ArgumentItem& item, Read&& read)
    -> std::expected<typename std::invoke_result_t<Read, const Value&>::value_type, std::string> {
  auto value = look_up_argument(item);
  if (!value) return std::unexpected(argument_error(item.key, item.command, value.error()));
  auto decoded = std::invoke(read, value->get());
  if (!decoded) return std::unexpected(argument_error(item.key, item.command, decoded.error()));
  return std::move(*decoded);
}

// The same for a plain argument read by its kind: a text (label, path), a flag, a
// number, an optional of those (null gives none), a list...
template <class T, class K = Kind<T>>
std::expected<T, std::string> decode_argument(const ArgumentItem& item) {
  return decode_argument_with(item, [](const Value& value) { return read_as<T, K>(value); });
}

}  // namespace tavro::json
