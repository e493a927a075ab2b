#pragma once

#include <expected>
#include <string_view>

#include "json/text_error.h"
#include "json/text_reader.h"
#include "json/value.h"

namespace tavro::json {

// Parses a whole JSON text into a Value (the form value reading works on): exactly
// one value, whitespace around it at most ("trailing characters" otherwise), arrays
// and objects nested at most 128 deep. Objects keep each key once, the last value
// given for a repeated key, in ascending byte order of the keys; numbers keep their
// kind. On a fault nothing is returned but the first fault with its position.
std::expected<Value, TextError> parse_value(std::string_view text);

// Reads the one value ahead of `reader` into a Value by the same rules, leaving the
// reader after it (no trailing test). For readers that take a member whole.
std::expected<Value, TextError> read_value(TextReader& reader);

}  // namespace tavro::json
