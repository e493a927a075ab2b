/*
 * Checks the decoder on single sequences, then the whole-text functions built on it: the strict
 * check, the lossy converter, the fault report and the encoder. Many inputs recur in several
 * tests, such as the encoded surrogate ED A0 80 and the cut-off E4 BD, so a change to the rule for
 * ill-formed runs shows up in each function that depends on it.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

// `length` is compared with a different function for each kind of case: utf8_sequence_length when
// a code point is expected, utf8_ill_formed_length when none is.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::optional<char32_t> code_point;  // none: not well-formed at byte 0
  std::size_t length;                  // well-formed length, or the ill-formed run
};

class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, AcceptsOnlyWellFormedSequences) {
  const auto& c = GetParam();
  const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
  const auto decoded = decode_utf8_at(c.bytes, 0);
  if (c.code_point) {
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->value, *c.code_point);
    EXPECT_EQ(decoded->length, c.length);
    EXPECT_EQ(utf8_sequence_length(p, p + c.bytes.size()), c.length);
  } else {
    EXPECT_FALSE(decoded.has_value());
    // Zero here is also what utf8_ill_formed_length requires of its input, so this check comes
    // before the call to it.
    EXPECT_EQ(utf8_sequence_length(p, p + c.bytes.size()), 0u);
    EXPECT_EQ(utf8_ill_formed_length(p, p + c.bytes.size()), c.length);
  }
}

// Several cases sit on either side of a limit: F4 8F BF BF is U+10FFFF, the last code point, and
// F4 90 80 80 would be the next one. The case names become part of the test names, so they must be
// unique and hold only letters, digits and underscores. "\xE4\xBD" "a" is split because the hex
// escape would otherwise take in the 'a'.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Decoding,
    testing::Values(DecodeCase{"ascii", "a", U'a', 1}, DecodeCase{"two_bytes", "\xC3\xA9", 0xE9, 2},
                    DecodeCase{"three_bytes", "\xE6\x8C\x87", 0x6307, 3},
                    DecodeCase{"four_bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
                    DecodeCase{"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
                    DecodeCase{"stray_continuation", "\x80", std::nullopt, 1},
                    DecodeCase{"overlong_space", "\xC0\xA0", std::nullopt, 1},
                    DecodeCase{"overlong_three", "\xE0\x80\xAF", std::nullopt, 1},
                    DecodeCase{"encoded_surrogate", "\xED\xA0\x80", std::nullopt, 1},
                    DecodeCase{"above_10ffff", "\xF4\x90\x80\x80", std::nullopt, 1},
                    DecodeCase{"cut_off_three", "\xE4\xBD", std::nullopt, 2},
                    DecodeCase{"cut_off_four", "\xF0\x9F\x98", std::nullopt, 3},
                    DecodeCase{"bad_second_continuation", "\xE4\xBD" "a", std::nullopt, 2},
                    DecodeCase{"invalid_lead", "\xFF", std::nullopt, 1}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Utf8WellFormed, HoldsOnlyWhenEverySequenceIs) {
  EXPECT_TRUE(is_well_formed_utf8(""));
  EXPECT_TRUE(is_well_formed_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  // 82 is a continuation byte with no lead before it.
  EXPECT_FALSE(is_well_formed_utf8("caf\x82"));
  EXPECT_FALSE(is_well_formed_utf8("ok\xE4\xBD"));
  EXPECT_FALSE(is_well_formed_utf8("\xED\xA0\x80"));
}

// The number of replacements follows the runs: E4 BD is one run of two bytes and gives one U+FFFD,
// while ED A0 80 breaks at its second byte and leaves three runs of one.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE4\xBD", "\xEF\xBF\xBD"},                              // cut-off sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF0\x9F\x98" "x\xF0\x9F\x98\x80", "\xEF\xBF\xBD" "x\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

// A fault at the end of the text has two forms. E0 alone could still be completed, so it is
// reported as incomplete, but C0 can start no sequence and is a wrong byte even in last place.
TEST(Utf8StrictDecoding, NamesTheFirstFaultAsTheTextsSay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // none: well-formed
  } cases[] = {
      {"well_formed", "ab\xC3\xA9\xF0\x9F\x98\x80", std::nullopt},
      {"empty", "", std::nullopt},
      {"wrong_byte", "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"wrong_continuation", "\xE4\xBD" "a", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"surrogate", "x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"overlong_at_end", "x\xC0", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"cut_off_by_the_end", "ok\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
      {"lone_lead_at_end", "\xE0", "incomplete utf-8 byte sequence from index 0"},
      {"first_of_two_faults", "a\xFF\xE4", "invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) {
    const auto error = find_utf8_error(c.bytes);
    // An ASSERT, because the comparison below reads `c.text` whenever there is an error and needs
    // both to be present.
    ASSERT_EQ(error.has_value(), c.text.has_value()) << c.name;
    if (error) {
      EXPECT_EQ(error->text(), *c.text) << c.name;
    }
  }
}

TEST(Utf8Append, WritesEachLength) {
  std::string out;
  // One code point for each encoded length, from one byte to four.
  for (char32_t cp : {U'a', char32_t{0xE9}, char32_t{0x6307}, char32_t{0x1F600}}) append_utf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE6\x8C\x87\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tavro::base
