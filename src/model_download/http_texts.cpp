/*
 * Turns HTTP values into text and back without any I/O: status codes into messages, Content-Range
 * values into numbers, a header map into checked request headers, and response bytes into UTF-8.
 * The public functions keep no state between calls; bad input comes back as an empty optional, an
 * error text or replacement characters. The headers checked and the Range built here are what the
 * download sends, and `parse_content_range` reads the server's answer to such a Range.
 */
#include "model_download/http_texts.h"

#include <algorithm>
#include <charconv>

#include "base/debug_text.h"
#include "base/utf8.h"

namespace tavro::model_download {
namespace {

struct Phrase {
  int status;
  std::string_view text;
};

// Searched from the front, so the order does not matter to the lookup; a status that is not listed
// has no phrase.
constexpr Phrase phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// The characters allowed in a header name; a space, a colon or a non-ASCII byte is refused.
bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// A decimal unsigned 64-bit number with at most one leading '+'.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // std::from_chars takes no '+', so one is removed here; the digit check then refuses a second
  // one, and a lone "+" is refused as empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number past 18446744073709551615 is refused here rather than wrapped round.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Indexed by the byte minus 0x80, for bytes 0x80 to 0x9F: byte 0x80 takes entry 0, which is
// 0x20AC.
constexpr char16_t windows_1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class Charset { utf8, utf16le, utf16be, windows1252 };

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

std::string_view trim(std::string_view text, std::string_view blanks = " \t") {
  const std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// Walks the parts between semicolons; a media type such as "text/plain" is passed over for having
// no '='. The first charset parameter decides and later ones are not read, and a name not listed
// here counts as UTF-8. For example, text/plain; Charset="Latin1" gives windows1252.
Charset charset_of(const std::optional<std::string>& content_type) {
  if (!content_type) return Charset::utf8;
  std::string_view rest = *content_type;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view parameter = trim(rest.substr(0, semicolon));
    // Moved on before the checks below, so that `continue` cannot meet the same part again.
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || lower_ascii(trim(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string name = lower_ascii(value);
    // Plain "utf-16" is read as little-endian unless `body_text` finds a byte order mark that says
    // otherwise.
    if (name == "utf-16le" || name == "utf-16") return Charset::utf16le;
    if (name == "utf-16be") return Charset::utf16be;
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii" ||
        name == "windows-1252" || name == "cp1252" || name == "l1" || name == "iso_8859-1") {
      return Charset::windows1252;
    }
    return Charset::utf8;
  }
  return Charset::utf8;
}

// Decoding does not fail: each unpaired surrogate, and an odd byte left at the end, becomes one
// replacement character.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  std::size_t i = 0;
  auto unit_at = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(little_endian ? a | b << 8 : b | a << 8);
  };
  while (i + 1 < bytes.size()) {
    const char32_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
      const char32_t low = unit_at(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The units 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A high surrogate without a low one after it has used only its own two bytes, so the next
    // unit is still decoded by itself.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += base::kReplacementCharacter;
    } else {
      base::append_utf8(out, unit);
    }
  }
  if (i < bytes.size()) out += base::kReplacementCharacter;
  return out;
}

}  // namespace

std::string_view standard_reason_phrase(int status) {
  const auto found = std::ranges::find(phrases, status, &Phrase::status);
  return found == std::end(phrases) ? std::string_view{} : found->text;
}

// 404 gives "404 Not Found", and 299, which is not in the table, gives "299 <unknown status
// code>".
std::string status_text(int status) {
  const std::string_view phrase = standard_reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

std::optional<ContentRange> parse_content_range(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
  }
  std::string_view text = trim(*value);
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = text.substr(0, slash);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = parse_u64(range.substr(0, dash));
  if (!start) return std::nullopt;
  const std::string_view total = text.substr(slash + 1);
  if (total == "*") return ContentRange{*start, std::nullopt};
  const auto known = parse_u64(total);
  if (!known) return std::nullopt;
  return ContentRange{*start, *known};
}

// The given headers and the Range are kept apart because `HttpDownload::request` sends the given
// ones only to the first URL's origin but the Range on every hop. The first invalid name or value
// ends the whole conversion.
std::expected<RequestHeaders, std::string> model_download_headers(
    const std::unordered_map<std::string, std::string>& headers, std::uint64_t part_size) {
  RequestHeaders out;
  for (const auto& [name, value] : headers) {
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) {
      return std::unexpected("Invalid download header name " + base::shown_text(name) + ": invalid HTTP header name");
    }
    for (const char c : value) {
      // A tab and bytes from 128 up are allowed; other control bytes, line breaks among them, are
      // not, so that a value stays on one header line. The error shows the header's name but
      // leaves out its value.
      const auto byte = static_cast<unsigned char>(c);
      if (byte != '\t' && (byte < 32 || byte == 127)) {
        return std::unexpected("Invalid download header value for " + base::shown_text(name) +
                               ": failed to parse header value");
      }
    }
    // Header names ignore letter case, so "Accept" and "accept" share one entry, which keeps the
    // spelling met first and the value met last.
    const auto same = std::ranges::find_if(out.given, [&](const auto& h) { return equal_ignoring_case(h.first, name); });
    if (same != out.given.end()) {
      same->second = value;
    } else {
      out.given.emplace_back(name, value);
    }
  }
  // A size of 1000 asks for "bytes=1000-", everything from offset 1000 on. A Range among the given
  // headers is removed first, so that two are not sent; at size 0 it stays.
  if (part_size > 0) {
    std::erase_if(out.given, [](const auto& h) { return equal_ignoring_case(h.first, "range"); });
    out.range = "bytes=" + std::to_string(part_size) + "-";
  }
  return out;
}

std::string body_text(std::string_view body, const std::optional<std::string>& content_type) {
  Charset charset = charset_of(content_type);
  // A byte order mark wins over the declared charset and is not part of the text.
  if (body.starts_with("\xEF\xBB\xBF")) {
    charset = Charset::utf8;
    body.remove_prefix(3);
  } else if (body.starts_with("\xFF\xFE")) {
    charset = Charset::utf16le;
    body.remove_prefix(2);
  } else if (body.starts_with("\xFE\xFF")) {
    charset = Charset::utf16be;
    body.remove_prefix(2);
  }
  switch (charset) {
    case Charset::utf16le: return decode_utf16(body, true);
    case Charset::utf16be: return decode_utf16(body, false);
    case Charset::windows1252: {
      std::string out;
      for (const char c : body) {
        const auto byte = static_cast<unsigned char>(c);
        // Outside 0x80 to 0x9F the byte's value is its code point.
        base::append_utf8(out, byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80] : byte);
      }
      return out;
    }
    case Charset::utf8: break;
  }
  return base::utf8_lossy(body);
}

// Counts code points, taking the length of each from its first byte, so that none is cut in half:
// a one-byte letter and then a two-byte one make 3 bytes for a count of 2. It expects UTF-8 that
// starts at a character's first byte.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  // A sequence broken off at the end can carry `at` past the text, so it is held to the size.
  return std::string(text.substr(0, std::min(at, text.size())));
}

}  // namespace tavro::model_download
