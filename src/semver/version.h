// Semantic versions by Semantic Versioning 2.0.0 with unsigned 64-bit
// numbers: the parser with its reason texts, the canonical text, the order
// (build metadata as the last tie-break) and the comparison that admits any
// other version.
//
// Guaranteed: parse(to_string(v)) == v for every parsed v. Pure functions of
// their arguments; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavro::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers after "-", empty for none
  std::string build;  // dot-separated identifiers after "+", empty for none

  friend bool operator==(const Version&, const Version&) = default;
};

// The part of a version text a reason names.
enum class Position : std::uint8_t { major, minor, patch, pre, build };

struct ParseError {
  enum class Kind : std::uint8_t {
    empty,             // "empty string, expected a semver version"
    unexpected_end,    // "unexpected end of input while parsing {position}"
    unexpected_char,   // "unexpected character {char} while parsing {position}"
    unexpected_after,  // "unexpected character {char} after {position}"
    leading_zero,      // "invalid leading zero in {position}"
    overflow,          // "value of {position} exceeds u64::MAX"
    empty_segment,     // "empty identifier segment in {position}"
  };
  Kind kind;
  Position position = Position::major;
  char32_t character = 0;  // for the two "unexpected character" kinds

  // The reason's text; a character is shown in single quotes with the
  // escapes of a debug form ('\n', '\'', '\u{7f}').
  std::string text() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// "major version number", "minor version number", "patch version number",
// "pre-release identifier", "build metadata".
std::string_view position_name(Position position) noexcept;

// The whole text must be a version: three numbers without leading zeros,
// then optionally "-" pre-release and "+" build metadata identifiers of
// ASCII letters, digits and "-" (numeric pre-release identifiers without
// leading zeros).
std::expected<Version, ParseError> parse(std::string_view text);

// "1.2.3", "1.2.3-beta.1", "1.2.3+build.5", "1.2.3-rc.1+b".
std::string to_string(const Version& version);

// Precedence by Semantic Versioning 2.0.0 (numbers, then pre-release: none
// ranks above any, identifiers one by one, numeric below alphanumeric, a
// shorter list first), then build metadata identifier by identifier
// (numeric by value, then by length; numeric before alphanumeric;
// alphanumeric by bytes; a shorter list first; none first of all).
std::strong_ordering compare(const Version& a, const Version& b);

// The comparison that admits downgrades: true when the two differ in
// major, minor, patch, pre-release or build metadata.
bool versions_differ(const Version& current, const Version& release);

}  // namespace tavro::semver
