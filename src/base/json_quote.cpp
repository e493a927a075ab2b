#include "base/json_quote.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace tavro::base {

char* write_json_quoted(char* out, std::string_view text) noexcept {
  static constexpr char hex[] = "0123456789abcdef";
  const char* const data = text.data();
  const std::size_t size = text.size();
  *out++ = '"';
  std::size_t pos = 0;
  while (true) {
    // Plain runs go out eight bytes at a time as they are scanned. The block that
    // holds the run's end is stored whole and the bytes past the end are written
    // over after: the eight bytes fit, for the eight bytes of text left would need
    // more room at the worst.
    if constexpr (std::endian::native == std::endian::little) {
      while (size - pos >= 8) {
        std::uint64_t v;
        std::memcpy(&v, data + pos, 8);
        std::memcpy(out, &v, 8);
        if (const std::uint64_t marks = json_plain_marks(v); marks != 0) {
          const auto plain = static_cast<std::size_t>(std::countr_zero(marks) / 8);
          out += plain;
          pos += plain;
          break;
        }
        out += 8;
        pos += 8;
      }
    }
    while (pos < size && is_json_plain_byte(static_cast<unsigned char>(data[pos]))) *out++ = data[pos++];
    if (pos == size) break;
    const auto* p = reinterpret_cast<const unsigned char*>(data + pos);
    const auto* end = reinterpret_cast<const unsigned char*>(data + size);
    const unsigned char c = *p;
    if (c >= 0x80) {
      // Letters beyond ASCII tend to come several together: their run is taken
      // here before the plain scan is taken up again.
      do {
        if (const std::size_t length = utf8_sequence_length(p, end)) {
          std::memcpy(out, p, length);
          out += length;
          pos += length;
        } else {
          std::memcpy(out, kReplacementCharacter.data(), kReplacementCharacter.size());
          out += kReplacementCharacter.size();
          pos += utf8_ill_formed_length(p, end);
        }
        p = reinterpret_cast<const unsigned char*>(data + pos);
      } while (pos < size && *p >= 0x80);
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        std::memcpy(out, "u00", 3);
        out[3] = hex[c >> 4];
        out[4] = hex[c & 0xF];
        out += 5;
    }
    ++pos;
  }
  *out++ = '"';
  return out;
}

void append_json_quoted(std::string& out, std::string_view text) {
  const std::size_t used = out.size();
  // Room for the worst case, then cut to what was written; the bytes between are
  // never read.
  out.resize_and_overwrite(used + json_quoted_bound(text.size()), [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(write_json_quoted(buffer + used, text) - buffer);
  });
}

}  // namespace tavro::base
