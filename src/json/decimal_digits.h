#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The decimal digit runs of JSON numbers, read eight bytes at a time: the one
// digit scanner of the text reader's general number path and of its plain-number
// path.
// Thread rule: pure; any thread.
namespace tavro::json::detail {

constexpr bool is_decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of eight digit bytes (minus '0' each), the first the most significant:
// neighbours joined into pairs, pairs into fours, fours into the eight.
constexpr std::uint64_t eight_digits(std::uint64_t v) noexcept {
  v = (v * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return ((v & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

inline constexpr std::uint64_t powers_below_1e9[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Passes the decimal digits from `p` on, appending them to `value` (which wraps
// past 19 digits), and returns the index after them. Takes eight bytes at once
// where eight are there, the last run of digits in them included.
[[gnu::always_inline]] inline std::size_t scan_digits(const char* data, std::size_t p, std::size_t size,
                                                     std::uint64_t& value) noexcept {
  std::uint64_t acc = value;  // in a register: `value` may alias nothing, but the compiler cannot know
  if constexpr (std::endian::native == std::endian::little) {
    while (size - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, data + p, 8);
      const std::uint64_t d = v - 0x3030303030303030;
      // The high bit of each byte that is no digit; exact up to the first one (a
      // borrow or carry only reaches the bytes after a marked byte).
      const std::uint64_t marks = (d | (d + 0x7676767676767676)) & 0x8080808080808080;
      if (marks == 0) {
        acc = acc * 100000000 + eight_digits(d);
        p += 8;
        continue;
      }
      // The mark's bit is 8n + 7 for n digits before it.
      const auto mark = static_cast<unsigned>(std::countr_zero(marks));
      if (mark > 7) {
        // The n digits (the first n bytes in memory) moved to the top, under
        // leading zeros; the bytes after them fall out.
        acc = acc * powers_below_1e9[mark / 8] + eight_digits(d << (71 - mark));
        p += mark / 8;
      }
      value = acc;
      return p;
    }
  }
  while (p < size && is_decimal_digit(data[p])) acc = acc * 10 + static_cast<std::uint64_t>(data[p++] - '0');
  value = acc;
  return p;
}

}  // namespace tavro::json::detail
