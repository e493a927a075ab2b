/*
 * Trims a text by decoding whole code points inwards from both ends and testing each against one
 * table. The front is cut first and the back stops at it, so a text of nothing but white space
 * ends as an empty view.
 */
#include "base/white_space.h"

#include "base/utf8.h"

namespace tavro::base {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

bool is_unicode_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_utf8_at(text, begin);
    if (!decoded || !is_unicode_white_space(decoded->value)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last code point (at most 3 continuations).
    std::size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && is_continuation(text[lead])) --lead;
    const auto decoded = decode_utf8_at(text, lead);
    // The sequence found must end exactly at `end`. In " \xA0" the step back lands on the space,
    // whose length of 1 leaves A0 uncovered, so nothing is cut.
    if (!decoded || lead + decoded->length != end || !is_unicode_white_space(decoded->value)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tavro::base
