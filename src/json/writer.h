#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/number.h"

namespace tavro::json {

class Value;

// Builds one JSON text in the order the calls give, members in the order their keys
// are written. Compact layout has no whitespace at all; pretty layout puts each
// member and element on its own line indented by two spaces per level, with ": "
// after keys and empty arrays and objects as [] and {}, and no final line feed.
// The caller keeps the calls balanced (a key before each member value, ends matching
// begins); the writer does not check it.
class Writer {
 public:
  enum class Layout : std::uint8_t { compact, pretty };

  explicit Writer(Layout layout = Layout::compact) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void string(std::string_view text);
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  void integer(I value) {
    before_value();
    if constexpr (std::is_signed_v<I>) {
      append_decimal(out_, static_cast<std::int64_t>(value));
    } else {
      append_decimal(out_, static_cast<std::uint64_t>(value));
    }
  }
  void integer(unsigned __int128 value);
  // Shortest round-trip form with a fraction or an exponent; null when not finite.
  void number(double value);
  void number(float value);
  void number(const Number& value);
  void value(const Value& value);

  const std::string& text() const noexcept { return out_; }
  std::string take() noexcept { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  Layout layout_;
  std::string out_;
  std::vector<bool> has_items_;  // one per open array or object
  bool after_key_ = false;
};

// The compact JSON text of a Value (object members in their byte order).
std::string write_value(const Value& value, Writer::Layout layout = Writer::Layout::compact);

}  // namespace tavro::json
