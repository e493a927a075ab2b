/*
 * Checks the version parser, its printed form and reason texts, and the ordering. A parameterised
 * test feeds texts to `parse` and compares either the text printed back or the message. The order
 * tests take lists written in ascending order and compare each entry with every other, so one line
 * covers many pairs. The last test covers the plain check for a difference.
 */
#include "semver/version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavro::semver {
namespace {

// `ok` decides how `expected` is read. `name` becomes part of the test name, so it must be unique
// and made of letters, digits and underscores.
struct ParseCase {
  const char* name;
  std::string text;
  std::string expected;  // the canonical text, or the reason
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup and then prints the case name instead of the
// raw bytes of the struct, so it has to stay in the namespace of `ParseCase`.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class SemverParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SemverParse, GivesTheVersionOrItsReason) {
  const ParseCase& c = GetParam();
  auto got = parse(c.text);
  if (c.ok) {
    // The assertion has to come before the dereference. The streamed `error()` is evaluated only
    // when the assertion fails, which is when an error exists.
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(to_string(*got), c.expected);
  } else {
    ASSERT_FALSE(got) << to_string(*got);
    EXPECT_EQ(got.error().text(), c.expected);
  }
}

// Several cases sit on either side of a limit: 18446744073709551615 is accepted and the next
// number overflows; "01" is refused as a pre-release but kept in build metadata, and "0a" passes
// because it isn't numeric. The two bytes `\xC3\xA9` must appear as one character in the message,
// which shows that the error holds a code point and not a byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, SemverParse,
    testing::Values(
        ParseCase{"plain", "1.2.3", "1.2.3", true},
        ParseCase{"zeros", "0.0.0", "0.0.0", true},
        ParseCase{"pre_release", "1.2.3-beta.1", "1.2.3-beta.1", true},
        ParseCase{"build", "1.2.3+build.5", "1.2.3+build.5", true},
        ParseCase{"both", "1.0.0-rc.1+001.sha-5114f85", "1.0.0-rc.1+001.sha-5114f85", true},
        ParseCase{"hyphens_in_identifiers", "1.0.0--x-.y--", "1.0.0--x-.y--", true},
        ParseCase{"largest_numbers", "18446744073709551615.0.18446744073709551615",
                  "18446744073709551615.0.18446744073709551615", true},
        ParseCase{"empty", "", "empty string, expected a semver version", false},
        ParseCase{"two_numbers", "1.2", "unexpected end of input while parsing minor version number", false},
        ParseCase{"ends_after_dot", "1.2.", "unexpected end of input while parsing patch version number", false},
        ParseCase{"capital_v", "V1.2.3", "unexpected character 'V' while parsing major version number", false},
        ParseCase{"lone_v", "v", "unexpected character 'v' while parsing major version number", false},
        ParseCase{"letter_minor", "1.x.3", "unexpected character 'x' while parsing minor version number", false},
        ParseCase{"comma", "1,2.3", "unexpected character ',' after major version number", false},
        ParseCase{"trailing_space", "1.2.3 ", "unexpected character ' ' after patch version number", false},
        ParseCase{"newline_shown_escaped", "1.2.3\n", "unexpected character '\\n' after patch version number", false},
        ParseCase{"quote_shown_escaped", "1.2.3'", "unexpected character '\\'' after patch version number", false},
        ParseCase{"non_ascii_shown_as_is", "1.2.\xC3\xA9", "unexpected character '\xC3\xA9' while parsing patch version number", false},
        ParseCase{"leading_zero_major", "01.2.3", "invalid leading zero in major version number", false},
        ParseCase{"leading_zero_patch", "1.2.03", "invalid leading zero in patch version number", false},
        ParseCase{"leading_zero_numeric_pre", "1.2.3-01", "invalid leading zero in pre-release identifier", false},
        ParseCase{"leading_zero_in_build_is_fine", "1.2.3+01", "1.2.3+01", true},
        ParseCase{"alphanumeric_pre_with_zero", "1.2.3-0a", "1.2.3-0a", true},
        ParseCase{"overflow", "18446744073709551616.0.0", "value of major version number exceeds u64::MAX", false},
        ParseCase{"empty_pre", "1.2.3-", "empty identifier segment in pre-release identifier", false},
        ParseCase{"empty_pre_segment", "1.2.3-a..b", "empty identifier segment in pre-release identifier", false},
        ParseCase{"pre_ends_with_dot", "1.2.3-a.", "empty identifier segment in pre-release identifier", false},
        ParseCase{"empty_build", "1.2.3+", "empty identifier segment in build metadata", false},
        ParseCase{"second_plus", "1.2.3+a+b", "unexpected character '+' after build metadata", false},
        ParseCase{"space_in_pre", "1.2.3-a b", "unexpected character ' ' after pre-release identifier", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses `EXPECT_TRUE` because a fatal assertion can't be used in a function that returns a value. A
// text that doesn't parse marks the test as failed and continues as 0.0.0.
Version v(const char* text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Version{};
}

// Each list is in ascending order, every pair strictly.
void expect_ascending(const std::vector<const char*>& texts) {
  // Runs over both orders of each pair and over each entry with itself, so it also checks that
  // swapped arguments give the opposite result and that a version equals itself. Eight texts make
  // 64 comparisons.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const auto order = compare(v(texts[i]), v(texts[j]));
      // The positions give the expected result: 0 against 2 is less, 2 against 0 greater, 1
      // against 1 equal.
      const auto expected = i <=> j;
      EXPECT_EQ(order, expected) << texts[i] << " against " << texts[j];
    }
  }
}

TEST(SemverOrder, SemanticVersioningPrecedenceExamples) {
  expect_ascending({"1.0.0", "2.0.0", "2.1.0", "2.1.1"});
  expect_ascending({"1.0.0-alpha", "1.0.0"});
  // Holds a case for each pre-release rule: a shorter list first (alpha, alpha.1), a number before
  // letters (alpha.1, alpha.beta), numbers by value (beta.2, beta.11), and the release last.
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                    "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
}

TEST(SemverOrder, BuildMetadataIsTheLastTieBreak) {
  // 1, 01 and 001 have the same value and are ordered by length, yet all of them stay below 2. The
  // missing build metadata comes first.
  expect_ascending({"1.2.3", "1.2.3+0", "1.2.3+1", "1.2.3+01", "1.2.3+001", "1.2.3+2", "1.2.3+10", "1.2.3+a",
                    "1.2.3+a.1", "1.2.3+b"});
  // The pre-release decides before the build metadata is looked at, although z sorts after a.
  expect_ascending({"1.2.3-beta.1+z", "1.2.3+a"});
  expect_ascending({"1.2.3+1", "1.2.3+2"});
}

// As text, 1.10.0 would sort before 1.9.0. The second list uses the two largest 64-bit values,
// which a conversion to `double` could no longer tell apart.
TEST(SemverOrder, NumbersCompareByValueNotText) {
  expect_ascending({"1.9.0", "1.10.0", "1.11.0"});
  expect_ascending({"18446744073709551614.0.0", "18446744073709551615.0.0"});
}

// An older release counts as different just as a newer one does. Build metadata is compared as
// text, so +1 and +01 differ although their numeric value is the same.
TEST(VersionsDiffer, OnlyAnIdenticalVersionIsRefused) {
  EXPECT_FALSE(versions_differ(v("1.2.0"), v("1.2.0")));
  EXPECT_TRUE(versions_differ(v("1.2.0"), v("1.1.0")));
  EXPECT_TRUE(versions_differ(v("1.2.0"), v("1.2.0+2")));
  EXPECT_TRUE(versions_differ(v("1.2.0"), v("1.2.0-rc.1")));
  EXPECT_TRUE(versions_differ(v("1.2.0+1"), v("1.2.0+01")));
  EXPECT_FALSE(versions_differ(v("1.2.0-rc.1+b"), v("1.2.0-rc.1+b")));
}

}  // namespace
}  // namespace tavro::semver
