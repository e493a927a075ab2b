#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro::json {

// A JSON number with the kind its text fixed: integers written without fraction or
// exponent are unsigned when 0..2^64-1 and signed when negative down to -2^63; every
// other number (fraction, exponent, "-0", integers beyond those ranges) is floating
// point. A signed number is always negative.
class Number {
 public:
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating_point };

  constexpr Number() noexcept : kind_(Kind::unsigned_integer), unsigned_(0) {}

  static constexpr Number from_unsigned(std::uint64_t v) noexcept {
    Number n;
    n.unsigned_ = v;
    return n;
  }
  // Non-negative values are kept as unsigned, so one value has one form.
  static constexpr Number from_signed(std::int64_t v) noexcept {
    if (v >= 0) return from_unsigned(static_cast<std::uint64_t>(v));
    Number n;
    n.kind_ = Kind::signed_integer;
    n.signed_ = v;
    return n;
  }
  static constexpr Number from_double(double v) noexcept {
    Number n;
    n.kind_ = Kind::floating_point;
    n.double_ = v;
    return n;
  }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_integer() const noexcept { return kind_ != Kind::floating_point; }
  // Each accessor requires the matching kind.
  constexpr std::uint64_t as_unsigned() const noexcept { return unsigned_; }
  constexpr std::int64_t as_signed() const noexcept { return signed_; }
  constexpr double as_double() const noexcept { return double_; }
  // Any kind, converted to the nearest double.
  constexpr double to_double() const noexcept {
    switch (kind_) {
      case Kind::unsigned_integer: return static_cast<double>(unsigned_);
      case Kind::signed_integer: return static_cast<double>(signed_);
      case Kind::floating_point: break;
    }
    return double_;
  }

  // Same kind and same value (floating point compares as doubles do: 0.0 == -0.0).
  friend constexpr bool operator==(const Number& a, const Number& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::unsigned_integer: return a.unsigned_ == b.unsigned_;
      case Kind::signed_integer: return a.signed_ == b.signed_;
      case Kind::floating_point: break;
    }
    return a.double_ == b.double_;
  }

 private:
  Kind kind_;
  union {
    std::uint64_t unsigned_;
    std::int64_t signed_;
    double double_;
  };
};

// Appends the shortest decimal text that reads back as the same value, always with a
// fraction or an exponent: 12.0, 0.25, 1e16, 1.5e-7, -0.0. Exponents are written
// without "+" or leading zeros. The value must be finite. Never uses the C locale.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);
std::string format_double(double value);

// Appends the decimal digits of an integer, with "-" when negative.
void append_decimal(std::string& out, std::uint64_t value);
void append_decimal(std::string& out, std::int64_t value);
void append_decimal(std::string& out, unsigned __int128 value);

// The same texts written at `out`, which has room for `max_number_text` bytes;
// each returns the end of its text. The bytes of the room past that end may be
// written over as well (with whole blocks, which is quicker than exact copies).
inline constexpr std::size_t max_number_text = 48;
char* write_double(char* out, double value) noexcept;
char* write_decimal(char* out, std::uint64_t value) noexcept;
char* write_decimal(char* out, std::int64_t value) noexcept;

}  // namespace tavro::json
