/*
 * Parses, prints and orders semantic versions. `parse` walks the text once from left to right:
 * each helper takes the remaining input, consumes its part and returns the rest, and the first
 * failure ends the parse with the part being read. `compare` goes through the numbers, the
 * pre-release and the build metadata, and the first difference decides. Pre-release and build are
 * kept as dotted text and split again for each comparison, so the comparison relies on the segment
 * rules that `parse` enforces.
 */
#include "semver/version.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/utf8.h"

namespace tavro::semver {
namespace {

using Kind = ParseError::Kind;

std::string quoted_char(char32_t c) {
  switch (c) {
    case U'\0': return "'\\0'";
    case U'\t': return "'\\t'";
    case U'\r': return "'\\r'";
    case U'\n': return "'\\n'";
    case U'\'': return "'\\''";
    case U'\\': return "'\\\\'";
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
  std::string out = "'";
  base::append_utf8(out, c);
  out += '\'';
  return out;
}

// The first code point of `text` (which must not be empty).
char32_t first_char(std::string_view text) {
  // Bytes that don't decode are reported as U+FFFD, so an error always has a character to show.
  auto cp = base::decode_utf8_at(text, 0);
  return cp ? cp->value : U'\uFFFD';
}

// Returns the bare `std::unexpected`, which converts to the result type of whichever helper calls
// it.
std::unexpected<ParseError> fail(Kind kind, Position position, char32_t c = 0) {
  return std::unexpected(ParseError{kind, position, c});
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `rest` is a view into the parsed text and lives only as long as that text.
struct Number {
  std::uint64_t value;
  std::string_view rest;
};

// Takes the longest run of digits and leaves whatever follows to the caller.
std::expected<Number, ParseError> numeric_identifier(std::string_view input, Position pos) {
  std::uint64_t value = 0;
  std::size_t len = 0;
  while (len < input.size() && is_digit(input[len])) {
    // A zero value after at least one digit means that the number began with 0. A lone "0" passes,
    // while "01" and "00" fail at their second digit.
    if (value == 0 && len > 0) return fail(Kind::leading_zero, pos);
    const auto digit = static_cast<std::uint64_t>(input[len] - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives a limit of the same number and passes;
    // a 6 lowers the limit by one and fails.
    if (value > (UINT64_MAX - digit) / 10) return fail(Kind::overflow, pos);
    value = value * 10 + digit;
    ++len;
  }
  if (len > 0) return Number{value, input.substr(len)};
  if (!input.empty()) return fail(Kind::unexpected_char, pos, first_char(input));
  return fail(Kind::unexpected_end, pos);
}

// `pos` is the number before the dot, so "1,2.3" is reported as a comma after the major number,
// and "1.2" as an end while parsing the minor one.
std::expected<std::string_view, ParseError> dot(std::string_view input, Position pos) {
  if (input.starts_with('.')) return input.substr(1);
  if (!input.empty()) return fail(Kind::unexpected_after, pos, first_char(input));
  return fail(Kind::unexpected_end, pos);
}

struct Identifier {
  std::string_view text;
  std::string_view rest;
};

// Dot-separated identifiers of letters, digits and "-"; stops at the first
// other character. An empty run is no identifier at all unless a dot
// follows it.
std::expected<Identifier, ParseError> identifier(std::string_view input, Position pos) {
  // `accumulated` counts the bytes of finished segments with their dots, `segment` those of the
  // current one. For "rc.1" they stand at 3 and 1 at the end.
  std::size_t accumulated = 0;
  std::size_t segment = 0;
  bool has_nondigit = false;
  for (;;) {
    const std::size_t at = accumulated + segment;
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    const int c = at < input.size() ? static_cast<unsigned char>(input[at]) : -1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') {
      ++segment;
      has_nondigit = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      ++segment;
      continue;
    }
    if (segment == 0) {
      if (accumulated == 0 && c != '.') return Identifier{{}, input};
      // Reached by a leading dot, by two dots in a row and by a dot at the end, as in "a.".
      return fail(Kind::empty_segment, pos);
    }
    // Only a purely numeric segment of two or more digits is refused: "01" fails, "0" and "0a"
    // pass. Build metadata may keep its zeros.
    if (pos == Position::pre && segment > 1 && !has_nondigit && input[accumulated] == '0')
      return fail(Kind::leading_zero, pos);
    accumulated += segment;
    if (c == '.') {
      ++accumulated;
      segment = 0;
      has_nondigit = false;
      continue;
    }
    return Identifier{input.substr(0, accumulated), input.substr(accumulated)};
  }
}

// True for an empty string as well; the segments of a parsed version are never empty.
bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

// Calls `f` once even for an empty list, with an empty piece, which is why the comparisons deal
// with empty lists before they split.
template <class F>
void each_identifier(std::string_view list, F&& f) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot_at = list.find('.', start);
    f(list.substr(start, dot_at == std::string_view::npos ? std::string_view::npos : dot_at - start));
    if (dot_at == std::string_view::npos) return;
    start = dot_at + 1;
  }
}

// The elements are views into `list`, so the string behind it must outlive the vector.
std::vector<std::string_view> identifiers(std::string_view list) {
  std::vector<std::string_view> out;
  each_identifier(list, [&](std::string_view id) { out.push_back(id); });
  return out;
}

std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  // An absent pre-release marks the finished release, which ranks above its pre-releases:
  // 1.0.0-rc.1 < 1.0.0.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return std::strong_ordering::equal;
    return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto left = identifiers(a);
  const auto right = identifiers(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (i == right.size()) return std::strong_ordering::greater;
    const bool ln = all_digits(left[i]), rn = all_digits(right[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (ln && rn) {
      // Without leading zeros, the longer number is the larger one, and equal lengths compare
      // digit by digit. So 2 < 11, and numbers of any length work without conversion or overflow.
      order = left[i].size() <=> right[i].size();
      if (order == 0) order = left[i] <=> right[i];
    } else if (ln != rn) {
      return ln ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = left[i] <=> right[i];
    }
    if (order != 0) return order;
  }
  // All shared identifiers were equal, so the left list is either the same or a shorter prefix of
  // the right.
  return left.size() == right.size() ? std::strong_ordering::equal : std::strong_ordering::less;
}

std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  // The reverse of the pre-release rule: no build metadata ranks lowest.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return std::strong_ordering::equal;
    return a.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  const auto left = identifiers(a);
  const auto right = identifiers(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (i == right.size()) return std::strong_ordering::greater;
    const bool ln = all_digits(left[i]), rn = all_digits(right[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (ln && rn) {
      // By value (0 < 1 < 2 < 10), then the longer form with more leading
      // zeros after the shorter (1 < 01 < 001).
      const auto lv = left[i].substr(std::min(left[i].find_first_not_of('0'), left[i].size()));
      // An all-zero identifier has no other digit to find, so `min` cuts at its end and leaves an
      // empty text. "0" and "00" thus have equal values, and the length check below separates
      // them.
      const auto rv = right[i].substr(std::min(right[i].find_first_not_of('0'), right[i].size()));
      order = lv.size() <=> rv.size();
      if (order == 0) order = lv <=> rv;
      if (order == 0) order = left[i].size() <=> right[i].size();
    } else if (ln != rn) {
      return ln ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = left[i] <=> right[i];
    }
    if (order != 0) return order;
  }
  return left.size() == right.size() ? std::strong_ordering::equal : std::strong_ordering::less;
}

}  // namespace

std::string_view position_name(Position position) noexcept {
  switch (position) {
    case Position::major: return "major version number";
    case Position::minor: return "minor version number";
    case Position::patch: return "patch version number";
    case Position::pre: return "pre-release identifier";
    case Position::build: return "build metadata";
  }
  return "";
}

std::string ParseError::text() const {
  const std::string_view where = position_name(position);
  switch (kind) {
    case Kind::empty: return "empty string, expected a semver version";
    case Kind::unexpected_end: return fmt::format("unexpected end of input while parsing {}", where);
    case Kind::unexpected_char: return fmt::format("unexpected character {} while parsing {}", quoted_char(character), where);
    case Kind::unexpected_after: return fmt::format("unexpected character {} after {}", quoted_char(character), where);
    case Kind::leading_zero: return fmt::format("invalid leading zero in {}", where);
    case Kind::overflow: return fmt::format("value of {} exceeds u64::MAX", where);
    case Kind::empty_segment: return fmt::format("empty identifier segment in {}", where);
  }
  return "";
}

// `pos` moves on before each part is read, so a failure names the part it belongs to. The views
// all point into `text`; only the identifiers are copied into the result.
std::expected<Version, ParseError> parse(std::string_view text) {
  if (text.empty()) return fail(Kind::empty, Position::major);
  Version v;
  Position pos = Position::major;
  auto major = numeric_identifier(text, pos);
  if (!major) return std::unexpected(major.error());
  auto rest = dot(major->rest, pos);
  if (!rest) return std::unexpected(rest.error());
  pos = Position::minor;
  auto minor = numeric_identifier(*rest, pos);
  if (!minor) return std::unexpected(minor.error());
  rest = dot(minor->rest, pos);
  if (!rest) return std::unexpected(rest.error());
  pos = Position::patch;
  auto patch = numeric_identifier(*rest, pos);
  if (!patch) return std::unexpected(patch.error());
  v.major = major->value;
  v.minor = minor->value;
  v.patch = patch->value;
  std::string_view left = patch->rest;
  // The hyphen has to be looked for before the plus. In "1.2.3+a-b" the hyphen comes after the
  // plus and so belongs to the build metadata.
  if (left.starts_with('-')) {
    pos = Position::pre;
    auto pre = identifier(left.substr(1), pos);
    if (!pre) return std::unexpected(pre.error());
    // `identifier` returns an empty run as success, so "1.2.3-" and "1.2.3-+b" are refused here.
    if (pre->text.empty()) return fail(Kind::empty_segment, pos);
    v.pre = std::string(pre->text);
    left = pre->rest;
  }
  if (left.starts_with('+')) {
    pos = Position::build;
    auto build = identifier(left.substr(1), pos);
    if (!build) return std::unexpected(build.error());
    if (build->text.empty()) return fail(Kind::empty_segment, pos);
    v.build = std::string(build->text);
    left = build->rest;
  }
  // `pos` still names the last part read: a trailing space in "1.2.3 " comes after the patch
  // number, the second plus in "1.2.3+a+b" after the build metadata.
  if (!left.empty()) return fail(Kind::unexpected_after, pos, first_char(left));
  return v;
}

std::string to_string(const Version& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

// Returns equal only when all five members match, because even 1 and 01 in build metadata are
// ordered. This keeps it in agreement with `==`.
std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto o = a.major <=> b.major; o != 0) return o;
  if (auto o = a.minor <=> b.minor; o != 0) return o;
  if (auto o = a.patch <=> b.patch; o != 0) return o;
  if (auto o = compare_pre(a.pre, b.pre); o != 0) return o;
  return compare_build(a.build, b.build);
}

bool versions_differ(const Version& current, const Version& release) { return !(current == release); }

}  // namespace tavro::semver
