/*
 * Decides whether a UTF-8 text is blank by decoding it one code point at a time and stopping at
 * the first that is not white space.
 */
#include "bindings/vantor_sys/blank_text.h"

#include <cstdint>

namespace tavro::vantor_sys {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one code point at text[i], advancing i; 0xFFFFFFFF when invalid.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  // i is already past the lead byte here, so this refuses a sequence cut off by the end of the
  // text.
  if (extra < 0 || i + extra > text.size()) return 0xFFFFFFFF;
  // Keeps the lead byte's payload bits: E3 80 80 has extra 2 and mask 0x0F, giving 3, then 0x3000.
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    const auto cont = static_cast<unsigned char>(text[i++]);
    if ((cont & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (cont & 0x3F);
  }
  return c;
}

}  // namespace

bool is_blank_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!is_white_space(next_code_point(text, i))) return false;
  return true;
}

}  // namespace tavro::vantor_sys
