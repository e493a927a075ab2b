/*
 * Trims Unicode white space from both ends of a UTF-8 text without copying it. decode_at() reads
 * and validates one code point, is_unicode_white_space() classifies it, and
 * trim_unicode_white_space() moves a begin and an end offset inwards until either meets something
 * else or invalid bytes.
 */
#include "network/white_space.h"

#include <cstddef>
#include <optional>

namespace tavro::network {
namespace {

struct DecodedCodePoint {
  char32_t value;
  std::size_t length;
};

// Continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point that starts at `text[at]`; none for invalid UTF-8
// (overlong forms and surrogates included, so they never count as space).
std::optional<DecodedCodePoint> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return DecodedCodePoint{lead, 1};
  // The lead byte gives the length and the top bits of the value. For C2 A0, 0xC2 & 0x1F is 2, and
  // (2 << 6) | 0x20 gives 0xA0, the no-break space.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // `at` must lie inside `text`, which also keeps this subtraction from wrapping.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return std::nullopt;
    value = (value << 6) | (byte & 0x3F);
  }
  // `minimum` catches overlong forms: C0 A0 decodes to 0x20, below the 0x80 that two bytes must
  // reach.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return DecodedCodePoint{value, length};
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_at(text, begin);
    if (!decoded || !is_unicode_white_space(decoded->value)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  // Stopping at `begin` matters for blank text, where the first loop has already consumed
  // everything and the result is empty.
  while (end > begin) {
    // Step back to the lead byte of the last code point (at most 3 continuations).
    std::size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && is_continuation(static_cast<unsigned char>(text[lead]))) {
      --lead;
    }
    const auto decoded = decode_at(text, lead);
    // The code point must reach exactly to `end`. In " \xA0" the stray byte makes `lead` step back
    // to the space, which decodes with length 1; without the length test both bytes would be cut.
    if (!decoded || lead + decoded->length != end || !is_unicode_white_space(decoded->value)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tavro::network
