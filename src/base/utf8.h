// UTF-8: the one decoder every module uses, and the one lossy converter.
//
// Guaranteed: well-formed means what the Unicode standard says (no overlong
// forms, no encoded surrogates, nothing above U+10FFFF, no cut-off
// sequences). The lossy converter replaces each maximal ill-formed subpart
// with one U+FFFD, as the standard recommends. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::base {

// Length of the well-formed UTF-8 sequence that starts at `p` (before `end`,
// which must be past `p`), or 0 when the bytes there are not one. ASCII
// bytes give 1. Inline: the JSON reader calls it once per non-ASCII letter.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  const auto left = static_cast<std::size_t>(end - p);
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return left >= 2 && continuation(p[1]) ? 2 : 0;
  if (c < 0xF0) {
    if (left < 3 || !continuation(p[2])) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 3 : 0;
  }
  if (c < 0xF5) {
    if (left < 4 || !continuation(p[2]) || !continuation(p[3])) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
  }
  return 0;
}

// True when all of `text` is well-formed UTF-8 (the empty text is).
bool is_well_formed_utf8(std::string_view text) noexcept;

// For bytes at `p` that are not well-formed: the length of their maximal
// ill-formed subpart (at least 1), the run that one U+FFFD stands for.
std::size_t utf8_ill_formed_length(const unsigned char* p, const unsigned char* end) noexcept;

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes it took
};

// The code point whose sequence starts at byte `at` of `text`, or none when
// the bytes there are not well-formed (or `at` is past the end).
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at) noexcept;

// Writes the UTF-8 form of a Unicode scalar value (not a surrogate, at most
// U+10FFFF) at `out`, which has room for four bytes, and returns the end of it.
inline char* write_utf8(char* out, char32_t cp) noexcept {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Appends the UTF-8 form of a Unicode scalar value, as write_utf8 writes it.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8, each maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Where strict decoding stops: the well-formed prefix's length, and the
// length of the ill-formed subpart there, or none when the bytes end inside a
// sequence that could still have been completed.
struct Utf8Error {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_length;

  // "invalid utf-8 sequence of <n> bytes from index <i>", or, for bytes that
  // end inside a sequence, "incomplete utf-8 byte sequence from index <i>".
  std::string text() const;
};

// The first fault of `bytes` as UTF-8, or none when all of it is well-formed.
std::optional<Utf8Error> find_utf8_error(std::string_view bytes) noexcept;

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace tavro::base
