#include "base/json_quote.h"

#include "base/utf8.h"

namespace tavro::base {

void append_json_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = data + text.size();
  const auto* chunk = data;
  const auto* p = data;
  auto flush = [&] { out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(p - chunk)); };
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t length = utf8_sequence_length(p, end)) {
        p += length;
        continue;
      }
      flush();
      out.append(kReplacementCharacter);
      p += utf8_ill_formed_length(p, end);
      chunk = p;
      continue;
    }
    flush();
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    ++p;
    chunk = p;
  }
  flush();
  out += '"';
}

}  // namespace tavro::base
