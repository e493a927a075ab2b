#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/number.h"

// The reason texts of record reading, shared by value reading and text reading.
namespace tavro::json {

class Value;

// How a value met is shown in a reason: "null", "boolean `true`", "integer `-1`",
// "floating point `1.0`", "string \"a\\\"b\"" (base::debug_quoted, cut short
// past base::kQuotedValueLimit bytes), "sequence", "map".
std::string shown_null();
std::string shown_bool(bool value);
std::string shown_number(const Number& value);
std::string shown_string(std::string_view text);
std::string shown_value(const Value& value);

// "invalid type: {shown}, expected {expected}"
std::string invalid_type(std::string_view shown, std::string_view expected);
// "invalid value: {shown}, expected {expected}"
std::string invalid_value(std::string_view shown, std::string_view expected);
// "invalid length {length}, expected {expected}"
std::string invalid_length(std::size_t length, std::string_view expected);
// "missing field `{key}`" and "duplicate field `{key}`"
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{text}`, expected {names}" (the text as base::shown_text
// shows it: control characters escaped, cut short past
// base::kQuotedValueLimit bytes) with the names listed as "`a`",
// "`a` or `b`", or "one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names);

// "struct {name}" and "struct {name} with {n} element(s)".
std::string struct_text(std::string_view name);
std::string struct_length_text(std::string_view name, std::size_t fields);

}  // namespace tavro::json
