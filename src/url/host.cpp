/*
 * Turns the host text of a URL into its serialised form, or into a message that says why it can't
 * be one. parse_host picks one of three paths: a leading '[' goes to the IPv6 parser, a
 * non-special scheme gets its code points checked and percent-encoded, and the rest is
 * percent-decoded, repaired to valid UTF-8, run through IDNA and then checked for forbidden
 * characters. The IPv4 test comes last, on the ASCII result, so that digits written as escapes
 * still count. The functions keep no state between calls.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"

namespace tavro::url::detail {
namespace {

// Controls, DEL and everything above ASCII are in each set, so the switch needs to list only
// printable characters. '%' is in none of the lists, so an escape already in the text passes
// through and isn't encoded twice.
bool in_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto any = [c](std::u32string_view chars) { return chars.find(c) != std::u32string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return any(U" \"<>`");
    case EncodeSet::Query: return any(U" \"#<>");
    case EncodeSet::SpecialQuery: return any(U" \"#<>'");
    case EncodeSet::Path: return any(U" \"#<>?^`{}");
    case EncodeSet::Userinfo: return any(U" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as it stands: "%4" and "%zz" come out unchanged,
// while "%41" becomes 'A'. The output is raw bytes and may be ill-formed UTF-8, which is why
// parse_host repairs it before IDNA.
std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool forbidden_host(char32_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// The result has at least one part, so callers may use back() on it. Empty parts are kept: "a..b"
// gives "a", "", "b" and "a." gives "a", "". The views point into `s` and mustn't outlive its
// text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == s.npos ? s.npos : dot - start));
    if (dot == s.npos) return parts;
    start = dot + 1;
  }
}

// An IPv4 number part: decimal, octal with a leading 0, hex with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Nothing is left here when the text was a bare "0x", which counts as zero. A lone "0" stays
  // decimal, since the octal branch needs two characters.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // The cap, 0xFFFFFFFF * 256, is above the largest limit parse_ipv4 applies, 256^4, so a capped
    // value is still refused. One more hex digit on top of it stays far below 2^64.
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // stays "too large" without overflow
  }
  return value;
}

bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  return ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(std::string("IPv4 address with more than four parts"));
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::unexpected(std::string("IPv4 address part that is not a number"));
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::unexpected(std::string("IPv4 address part out of range"));
  std::uint64_t limit = 1;
  // The last number fills all the bytes that the earlier ones leave: with n parts it must be below
  // 256^(5 - n). "127.1" has a limit of 256^3 and becomes 127 * 256^3 + 1, that is 127.0.0.1.
  for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
  if (numbers.back() >= limit) return std::unexpected(std::string("IPv4 address part out of range"));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    std::uint64_t weight = 1;
    for (std::size_t k = 0; k < 3 - i; ++k) weight *= 256;
    address += numbers[i] * weight;
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 255, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
  const auto fail = [](const char* why) { return std::unexpected(fmt::format("invalid IPv6 address: {}", why)); };
  std::array<std::uint16_t, 8> address{};
  // `piece` is the index of the next 16-bit piece to fill; `compress` is the index just after the
  // "::", where the pieces that must move to the end begin.
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("leading colon");
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return fail("too many pieces");
    if (at(p) == ':') {
      if (compress) return fail("two compressions");
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < in.size() && hex_value(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("IPv4 part without a number");
      // The digits just read as hex belong to a decimal IPv4 part, so the position goes back and
      // they are read again. The IPv4 tail fills two pieces, hence `piece` may be 6 at most.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return fail("IPv4 part too late");
      int seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return fail("IPv4 part with a bad separator");
        }
        if (at(p) < '0' || at(p) > '9') return fail("IPv4 part without a number");
        while (at(p) >= '0' && at(p) <= '9') {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return fail("IPv4 part with a leading zero");
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail("IPv4 part out of range");
          ++p;
        }
        // Two decimal parts share one piece: for 192.168 the first leaves 192 and the second makes
        // 192 * 256 + 168 = 0xC0A8. `piece` moves on after the second and the fourth part.
        address[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return fail("IPv4 part too short");
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return fail("trailing colon");
    } else if (p < in.size()) {
      return fail("unexpected character");
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first. For "1::2" the 2 sits at index 2
    // with `piece` 3 and `compress` 2, so one swap of indexes 7 and 2 gives 1:0:0:0:0:0:0:2.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(*compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("too few pieces");
  }
  // The serialisation: the first longest run of two or more zero pieces is
  // compressed.
  int best = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    // Strictly greater keeps the first of two equal runs, and the start value of 1 keeps a lone
    // zero piece from being compressed.
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", address[static_cast<std::size_t>(i)]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// UTS #46 ToASCII with the standard's options: CheckHyphens and
// VerifyDnsLength off, CheckBidi and CheckJoiners on, nontransitional.
std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  bool plain = true;
  for (unsigned char c : domain)
    if (c >= 0x80) plain = false;
  if (plain) {
    bool punycode = false;
    for (auto label : split_dots(domain))
      if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
        punycode = true;
    if (!punycode) {
      std::string lower = domain;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return lower;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  if (U_FAILURE(status)) return std::unexpected(std::string("IDNA is not available"));
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  // On overflow ICU still returns the length it needs, so one retry at that size is enough. The
  // status is reset first, since ICU functions do nothing when handed a failed one.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(length));
    info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &info, &status);
  }
  uidna_close(idna);
  const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                           UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0)
    return std::unexpected(std::string("the domain is not valid under IDNA"));
  out.resize(static_cast<std::size_t>(length));
  if (out.empty()) return std::unexpected(std::string("empty host"));
  return out;
}

}  // namespace

void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  std::string bytes;
  base::append_utf8(bytes, c);
  if (!in_set(c, set)) {
    out += bytes;
    return;
  }
  for (unsigned char b : bytes) out += fmt::format("%{:02X}", b);
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::unexpected(std::string("unclosed IPv6 address"));
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    std::string out;
    for (std::size_t at = 0; at < input.size();) {
      auto cp = base::decode_utf8_at(input, at);
      const char32_t c = cp ? cp->value : 0xFFFD;
      at += cp ? cp->length : base::utf8_ill_formed_length(reinterpret_cast<const unsigned char*>(input.data()) + at,
                                                           reinterpret_cast<const unsigned char*>(input.data()) + input.size());
      if (forbidden_host(c)) return std::unexpected(fmt::format("forbidden host code point U+{:04X}", static_cast<unsigned>(c)));
      append_encoded(out, c, EncodeSet::C0Control);
    }
    return out;
  }
  if (input.empty()) return std::unexpected(std::string("empty host"));
  const std::string domain = base::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // Checked after IDNA because its mapping can produce forbidden characters: the fullwidth solidus
  // U+FF0F becomes '/'. Escapes such as "%2F" are decoded by now and are caught here too.
  for (unsigned char c : *ascii)
    if (forbidden_domain(c)) return std::unexpected(fmt::format("forbidden domain code point U+{:04X}", static_cast<unsigned>(c)));
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace tavro::url::detail
