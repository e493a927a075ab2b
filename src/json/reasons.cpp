/*
 * Builds the message texts for JSON values that do not fit what a reader expected. One group turns
 * the value met into a short phrase, and another sets such a phrase, a length, a key or a name
 * into a full sentence. Callers pass the phrase on as `shown`, so the wording of values stays the
 * same across messages. The functions keep no state and return new strings.
 */
#include "json/reasons.h"

#include "base/debug_text.h"
#include "json/value.h"

namespace tavro::json {
std::string shown_null() { return "null"; }

std::string shown_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

// The kind, not the magnitude, picks the wording, so a double 1.0 is not shown as an integer. Each
// case opens the backtick that is closed after the switch; a new kind must do the same.
std::string shown_number(const Number& value) {
  std::string out;
  switch (value.kind()) {
    case Number::Kind::unsigned_integer:
      out = "integer `";
      append_decimal(out, value.as_unsigned());
      break;
    case Number::Kind::signed_integer:
      out = "integer `";
      append_decimal(out, value.as_signed());
      break;
    case Number::Kind::floating_point:
      out = "floating point `";
      append_double(out, value.as_double());
      break;
  }
  out += '`';
  return out;
}

std::string shown_string(std::string_view text) {
  return "string " + base::debug_quoted(text, base::kQuotedValueLimit);
}

// Arrays and objects are named by one word without their contents, so a large document does not
// swell the message.
std::string shown_value(const Value& value) {
  switch (value.type()) {
    case Value::Type::null: return shown_null();
    case Value::Type::boolean: return shown_bool(value.as_bool());
    case Value::Type::number: return shown_number(value.as_number());
    case Value::Type::string: return shown_string(value.as_string());
    case Value::Type::array: return "sequence";
    // Leaves the switch for the final return, which gives the function a result on every path.
    case Value::Type::object: break;
  }
  return "map";
}

namespace {

// "<frame>: {shown}, expected {expected}"
std::string mismatch_reason(std::string_view frame, std::string_view shown, std::string_view expected) {
  std::string out(frame);
  out += ": ";
  out += shown;
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace

std::string invalid_type(std::string_view shown, std::string_view expected) {
  return mismatch_reason("invalid type", shown, expected);
}

std::string invalid_value(std::string_view shown, std::string_view expected) {
  return mismatch_reason("invalid value", shown, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string out = "invalid length ";
  // append_decimal is overloaded by integer type. The cast selects the 64-bit unsigned form even
  // where size_t is a different type from uint64_t, which could otherwise make the call ambiguous.
  append_decimal(out, static_cast<std::uint64_t>(length));
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

std::string unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  // Only the text met goes through shown_text; the names are copied unchanged, in the order given.
  out += base::shown_text(text);
  out += "`, expected ";
  switch (names.size()) {
    // With no names the message still ends as a phrase: "expected there are no variants".
    case 0: out += "there are no variants"; break;
    case 1: out += '`'; out += names[0]; out += '`'; break;
    case 2:
      out += '`'; out += names[0]; out += "` or `"; out += names[1]; out += '`';
      break;
    default:
      out += "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first, so no comma trails the list.
        if (i != 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
      }
  }
  return out;
}

std::string struct_text(std::string_view name) {
  std::string out = "struct ";
  out += name;
  return out;
}

std::string struct_length_text(std::string_view name, std::size_t fields) {
  std::string out = struct_text(name);
  out += " with ";
  append_decimal(out, static_cast<std::uint64_t>(fields));
  // Only a count of 1 takes the singular; 0 gives "with 0 elements".
  out += fields == 1 ? " element" : " elements";
  return out;
}

}  // namespace tavro::json
