#pragma once

// Test-only helpers for the record tables: each case holds the JSON of one argument
// (or one text) and either the record it must give or the exact reason.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "json/argument.h"
#include "json/parse.h"

namespace tavro::records::testing_support {

template <class T>
using Outcome = std::variant<T, std::string>;

template <class T>
struct RecordCase {
  const char* name;
  std::string json;
  Outcome<T> expected;
};

template <class T>
void PrintTo(const RecordCase<T>& c, std::ostream* os) {
  *os << c.name << ": " << c.json;
}

template <class T>
std::string case_name(const testing::TestParamInfo<RecordCase<T>>& info) {
  return info.param.name;
}

// The call's payload holding `member_json` under `key`; a member JSON of "" gives
// an argument object without the key.
inline json::CallPayload payload_with(std::string_view key, std::string_view member_json) {
  std::string text = "{";
  if (!member_json.empty()) {
    text += '"';
    text += key;
    text += "\":";
    text += member_json;
  }
  text += '}';
  auto value = json::parse_value(text);
  EXPECT_TRUE(value) << text;
  return json::CallPayload::from_json(value ? std::move(*value) : json::Value());
}

// Decodes `member_json` as the argument `key` of `command` with `decode` (a
// decoder taking the argument item).
template <class T, class Decode>
Outcome<T> decode(Decode&& decode, std::string_view command, std::string_view key, std::string_view member_json) {
  const json::CallPayload payload = payload_with(key, member_json);
  auto result = decode(json::ArgumentItem{command, key, payload});
  if (!result) return result.error();
  return std::move(*result);
}

// Decodes `member_json` with a value reader through the argument decoding steps.
template <class T, class Read>
Outcome<T> decode_with(Read&& read, std::string_view command, std::string_view key, std::string_view member_json) {
  return decode<T>([&](const json::ArgumentItem& item) { return json::decode_argument_with(item, read); }, command,
                   key, member_json);
}

// "invalid args `key` for command `command`: reason"
inline std::string rejected(std::string_view key, std::string_view command, std::string_view reason) {
  return json::argument_error(key, command, reason);
}

}  // namespace tavro::records::testing_support
