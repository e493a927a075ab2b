// The JSON texts of command replies.
#pragma once

#include <string>
#include <string_view>

namespace tavro::bridge {

// The reply of a command that succeeds with nothing.
inline constexpr std::string_view json_null = "null";

// "true" or "false".
std::string json_flag(bool value);

// `text` as one JSON string: quote, backslash and control characters escaped;
// bytes that are not UTF-8 become U+FFFD, so the result is always valid JSON.
std::string json_string(std::string_view text);

// A command's error text as the JSON string value of its error reply; the
// page's call is rejected with exactly `error_text`.
std::string command_error_to_json(std::string_view error_text);

}  // namespace tavro::bridge
