#include "base/debug_text.h"

#include "base/utf8.h"

namespace tavro::base {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

void append_escaped_code_point(std::string& out, unsigned cp) {
  out += "\\u{";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHexDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  while (n > 0) out += buf[--n];
  out += '}';
}

// The byte count of the longest prefix of whole UTF-8 sequences (ill-formed
// bytes count one each) that fits in `max_bytes`.
std::size_t cut_point(std::string_view text, std::size_t max_bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = std::max<std::size_t>(1, utf8_sequence_length(begin + at, end));
    if (at + n > max_bytes) break;
    at += n;
  }
  return at;
}

// What stands after a cut text: the ellipsis and the whole text's length.
void append_cut_mark(std::string& out, std::size_t whole_size, bool quoted) {
  out += kEllipsis;
  if (quoted) out += '"';
  out += " (";
  out += std::to_string(whole_size);
  out += " bytes)";
}

}  // namespace

std::string shortened(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(text.substr(0, cut_point(text, max_bytes)));
  append_cut_mark(out, text.size(), false);
  return out;
}

namespace {

// Which characters besides the control characters are escaped.
enum class Escapes {
  quoted,     // the double quote and the backslash: a text inside quotes
  backslash,  // the backslash, so that every escape reads back one way
  controls,   // none: the text as sent, only unable to break a line
};

// Appends `text` with the escapes of the debug form for the control
// characters, and for the characters `escapes` names.
void append_escaped(std::string& out, std::string_view text, Escapes escapes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += escapes == Escapes::quoted ? "\\\"" : "\"";
        continue;
      case '\\':
        out += escapes == Escapes::controls ? "\\" : "\\\\";
        continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_escaped_code_point(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+0080..U+009F, the second block of control characters.
      append_escaped_code_point(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string debug_quoted(std::string_view text, std::size_t max_bytes) {
  const std::size_t whole_size = text.size();
  const bool cut = whole_size > max_bytes;
  if (cut) text = text.substr(0, cut_point(text, max_bytes));
  std::string out = "\"";
  out.reserve(text.size() + 2);
  append_escaped(out, text, Escapes::quoted);
  if (cut) append_cut_mark(out, whole_size, true);
  else out += '"';
  return out;
}

std::string control_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, Escapes::backslash);
  return out;
}

std::string shown_text(std::string_view text, std::size_t max_bytes) {
  const std::size_t whole_size = text.size();
  const bool cut = whole_size > max_bytes;
  if (cut) text = text.substr(0, cut_point(text, max_bytes));
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, Escapes::controls);
  if (cut) append_cut_mark(out, whole_size, false);
  return out;
}

std::string debug_form(std::string_view kind, std::initializer_list<std::string_view> fields) {
  std::string out(kind);
  out += '(';
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ", ";
    first = false;
    out += debug_quoted(field);
  }
  out += ')';
  return out;
}

}  // namespace tavro::base
