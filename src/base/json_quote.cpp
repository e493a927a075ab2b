#include "base/json_quote.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace tavro::base {

namespace {

// From `pos` on, copies plain bytes to `out` up to the first byte that is not
// plain or the end, and returns that byte's index. Stores are whole blocks: the
// bytes past the run are written over after. A block of 8 or 16 bytes fits, for
// that much text left would need more room at the worst; the last bytes of a text
// of 8 or more are taken with the block that ends at its end, shifted down, once
// 2 are left (6 * 2 + 1 bytes of room then remain).
std::size_t copy_plain_run(char*& out, const char* data, std::size_t pos, std::size_t size) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (size - pos >= 16) {
      std::memcpy(out, data + pos, 16);
      if (const std::uint32_t marks = json_plain_marks16(data + pos); marks != 0) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(marks));
        out += plain;
        return pos + plain;
      }
      out += 16;
      pos += 16;
    }
    const std::size_t left = size - pos;
    if (left >= 2 && size >= 8) {
      std::uint64_t v;
      if (left >= 8) {
        std::memcpy(&v, data + pos, 8);
      } else {
        // The bytes shifted in past the end are zeros, which are marked.
        std::memcpy(&v, data + size - 8, 8);
        v >>= 8 * (8 - left);
      }
      std::memcpy(out, &v, 8);
      const std::uint64_t marks = json_plain_marks(v);
      const std::size_t plain = marks == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(marks) / 8);
      out += plain;
      pos += plain;
      if (plain < 8) return pos;
      return copy_plain_run(out, data, pos, size);
    }
  }
  while (pos < size && is_json_plain_byte(static_cast<unsigned char>(data[pos]))) *out++ = data[pos++];
  return pos;
}

// With `padded`, 16 bytes past the text are readable and the room holds 16 more
// bytes, so each run of plain bytes is one block and each letter one copy of four.
template <bool padded>
char* quote(char* out, std::string_view text) noexcept {
  static constexpr char hex[] = "0123456789abcdef";
  const char* const data = text.data();
  const std::size_t size = text.size();
  *out++ = '"';
  std::size_t pos = 0;
  while (true) {
    if constexpr (padded) {
      std::memcpy(out, data + pos, 16);
      // The end stops the run as a byte that is not plain would.
      const std::size_t left = size - pos;
      const std::uint32_t marks = json_plain_marks16(data + pos) | (std::uint32_t{1} << std::min<std::size_t>(left, 16));
      const auto plain = static_cast<std::size_t>(std::countr_zero(marks));
      out += plain;
      pos += plain;
      if (plain == 16) continue;
    } else {
      pos = copy_plain_run(out, data, pos, size);
    }
    if (pos == size) break;
    const auto* p = reinterpret_cast<const unsigned char*>(data + pos);
    const auto* end = reinterpret_cast<const unsigned char*>(data + size);
    const unsigned char c = *p;
    if (c >= 0x80) {
      // Letters beyond ASCII tend to come several together: their run is taken
      // here before the plain scan is taken up again.
      do {
        if (const std::size_t length = utf8_sequence_length(p, end)) {
          // Four bytes fit as a letter of two or more has 6 * 2 + 1 bytes of room.
          if (padded || end - p >= 4) {
            std::memcpy(out, p, 4);
          } else {
            std::memcpy(out, p, length);
          }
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

}  // namespace

char* write_json_quoted(char* out, std::string_view text) noexcept { return quote<false>(out, text); }

char* write_json_quoted_padded(char* out, std::string_view text) noexcept { return quote<true>(out, text); }

void append_json_quoted(std::string& out, std::string_view text) {
  const std::size_t used = out.size();
  // Room for the worst case, then cut to what was written; the bytes between are
  // never read.
  out.resize_and_overwrite(used + json_quoted_bound(text.size()), [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(write_json_quoted(buffer + used, text) - buffer);
  });
}

}  // namespace tavro::base
