// The JSON texts of command replies.
#pragma once

#include <string>
#include <string_view>

#include "base/json_quote.h"

namespace tavro::bridge {

// The reply of a command that succeeds with nothing.
inline constexpr std::string_view json_null = "null";

// "true" or "false".
inline std::string json_flag(bool value) { return value ? "true" : "false"; }

// A command's error text as the JSON string value of its error reply; the
// page's call is rejected with exactly `error_text` (base::json_quoted).
inline std::string command_error_to_json(std::string_view error_text) { return base::json_quoted(error_text); }

}  // namespace tavro::bridge
