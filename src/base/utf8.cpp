/*
 * Decodes, checks and repairs UTF-8 on top of the header's utf8_sequence_length, which tells
 * whether a well-formed sequence starts at a byte. Where that gives 0, utf8_ill_formed_length
 * measures the run that counts as one fault. The lossy converter replaces the run and goes on,
 * while find_utf8_error stops and reports it.
 */
#include "base/utf8.h"

namespace tavro::base {

bool is_well_formed_utf8(std::string_view text) noexcept { return !find_utf8_error(text); }

std::size_t utf8_ill_formed_length(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char c = p[0];
  std::size_t need = 0;
  // Only the second byte's range depends on the lead: E0 and F0 raise the lower bound to shut out
  // overlong forms, ED lowers the upper one to shut out surrogates, and F4 lowers it to stay
  // within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 upwards can start no sequence, so such a byte is a fault
    // by itself.
    return 1;
  }
  // The lead byte and the continuation bytes that still fit its pattern.
  std::size_t fit = 1;
  for (std::size_t k = 1; k <= need && p + k < end; ++k) {
    const unsigned char b = p[k];
    // For E4 BD 'a', BD fits and 'a' does not, giving 2. For ED A0 80, A0 is above 9F, giving 1.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    ++fit;
  }
  return fit;
}

std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  const std::size_t length = utf8_sequence_length(p, end);
  if (length == 0) return std::nullopt;
  if (length == 1) return CodePoint{p[0], 1};
  // The mask keeps the lead's payload bits: 1F, 0F or 07 for lengths 2, 3 and 4. E6 8C 87 starts
  // as 6, becomes 0x18C, then 0x6307.
  char32_t value = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3F);
  return CodePoint{value, length};
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, write_utf8(bytes, cp));
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  // Start of the well-formed bytes not yet copied, so a long valid run is appended in one piece.
  const auto* chunk = p;
  while (p < end) {
    if (const std::size_t n = utf8_sequence_length(p, end)) {
      p += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(p - chunk));
    out.append(kReplacementCharacter);
    // At least 1, so the loop moves forward on bad input too.
    p += utf8_ill_formed_length(p, end);
    chunk = p;
  }
  out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(p - chunk));
  return out;
}

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) noexcept {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  for (const auto* p = begin; p < end;) {
    if (const std::size_t length = utf8_sequence_length(p, end)) {
      p += length;
      continue;
    }
    const std::size_t ill = utf8_ill_formed_length(p, end);
    // A subpart that runs to the end and starts with a lead byte is a
    // sequence cut off by the end, not a wrong byte.
    const bool cut_off = p + ill == end && *p >= 0xC2 && *p <= 0xF4;
    return Utf8Error{static_cast<std::size_t>(p - begin), cut_off ? std::nullopt : std::optional(ill)};
  }
  return std::nullopt;
}

std::string Utf8Error::text() const {
  if (!error_length) return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
         std::to_string(valid_up_to);
}

}  // namespace tavro::base
