// JSON string quoting: the one writer of a text as a JSON string, used by the
// JSON writer, the shell's replies and events, the bridge and the logs, and the
// one rule of which string bytes need no second look, which the JSON reader
// shares.
//
// Guaranteed: the output is always a valid JSON string. Quote and backslash
// are escaped with a backslash, control characters below 0x20 as \b \t \n \f
// \r or \u00xx (lower-case hex), every other character as its UTF-8 bytes;
// each maximal ill-formed UTF-8 subpart becomes one U+FFFD. Any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavro::base {

// Whether a string byte is plain: neither quote nor backslash, not a control
// character and not part of a multi-byte sequence. Plain bytes stand for
// themselves in a JSON string, read or written.
constexpr bool is_json_plain_byte(unsigned char c) noexcept { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

// Eight string bytes as they lie in memory (little-endian order): the high bit of
// each byte of the answer is set where that byte is not plain. Only the lowest
// set bit is exact: the borrows of the subtractions can only mark bytes after a
// byte that is marked anyway.
constexpr std::uint64_t json_plain_marks(std::uint64_t v) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t high = 0x8080808080808080;
  const std::uint64_t quote = v ^ (ones * '"');
  const std::uint64_t backslash = v ^ (ones * '\\');
  return (((v - ones * 0x20) & ~v) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | v) & high;
}

// The marks of json_plain_marks for sixteen bytes as two words, gathered into bit
// i for byte i; again only the lowest set bit is exact.
constexpr std::uint32_t json_plain_marks16(std::uint64_t first, std::uint64_t second) noexcept {
  // Bit 8i + 7 of the marks to bit i: each byte of the multiplier moves one of them
  // into the top byte.
  const auto gather = [](std::uint64_t marks) {
    return static_cast<std::uint32_t>(((marks >> 7) * 0x0102040810204080) >> 56);
  };
  return gather(json_plain_marks(first)) | (gather(json_plain_marks(second)) << 8);
}

// The same for the sixteen bytes at `p`, all readable, with one vector compare
// where the processor has one (and then exact for every byte).
inline std::uint32_t json_plain_marks16(const char* p) noexcept {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  // A signed compare: the bytes from 0x80 on are below 0x20 as well.
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), low)));
#else
  std::uint64_t first;
  std::uint64_t second;
  std::memcpy(&first, p, 8);
  std::memcpy(&second, p + 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    first = std::byteswap(first);
    second = std::byteswap(second);
  }
  return json_plain_marks16(first, second);
#endif
}

// The index of the first byte at or after `pos` (at most `size`) that is not
// plain, or `size`. Looks at sixteen bytes at a time, then eight.
inline std::size_t json_plain_run_end(const char* data, std::size_t pos, std::size_t size) noexcept {
  while (size - pos >= 16) {
    if (const std::uint32_t marks = json_plain_marks16(data + pos); marks != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(marks));
    }
    pos += 16;
  }
  if constexpr (std::endian::native == std::endian::little) {
    while (size - pos >= 8) {
      std::uint64_t v;
      std::memcpy(&v, data + pos, 8);
      if (const std::uint64_t marks = json_plain_marks(v); marks != 0) {
        return pos + static_cast<std::size_t>(std::countr_zero(marks) / 8);
      }
      pos += 8;
    }
  }
  while (pos < size && is_json_plain_byte(static_cast<unsigned char>(data[pos]))) ++pos;
  return pos;
}

// The most bytes write_json_quoted writes for a text of `size` bytes.
constexpr std::size_t json_quoted_bound(std::size_t size) noexcept { return 6 * size + 2; }

// Writes `text` quoted at `out`, which has room for json_quoted_bound(text.size())
// bytes, and returns the end of what it wrote.
char* write_json_quoted(char* out, std::string_view text) noexcept;

// The same for a text with 16 more bytes readable past its end (their values do
// not matter), into room for json_quoted_padded_bound(text.size()) bytes: each
// step then takes sixteen bytes, however few are left.
constexpr std::size_t json_quoted_padded_bound(std::size_t size) noexcept { return json_quoted_bound(size) + 16; }
char* write_json_quoted_padded(char* out, std::string_view text) noexcept;

void append_json_quoted(std::string& out, std::string_view text);

inline std::string json_quoted(std::string_view text) {
  std::string out;
  append_json_quoted(out, text);
  return out;
}

}  // namespace tavro::base
