/*
 * Turns bytes into hex text and back. Both lower_hex overloads share one template, and decode_hex
 * builds on hex_digit_value, whose -1 makes it give up the whole text.
 */
#include "base/hex.h"

namespace tavro::base {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

template <typename Byte>
std::string hex_of(std::span<const Byte> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (Byte b : bytes) {
    // Where char is signed, 0x80 would be negative and shift to a negative index.
    const auto value = static_cast<unsigned char>(b);
    text += kDigits[value >> 4];
    text += kDigits[value & 0x0F];
  }
  return text;
}

}  // namespace

std::string lower_hex(std::span<const std::uint8_t> bytes) { return hex_of(bytes); }
std::string lower_hex(std::string_view bytes) { return hex_of(std::span<const char>(bytes.data(), bytes.size())); }

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode_hex(std::string_view digits) {
  // Checked first, so that digits[i + 1] below stays in range.
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hex_digit_value(digits[i]);
    const int lo = hex_digit_value(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "a5" gives 10 << 4 | 5, which is 0xa5.
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return bytes;
}

}  // namespace tavro::base
