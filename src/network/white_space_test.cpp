/*
 * Checks trimming on whole strings, including multi-byte spaces and broken UTF-8, and the white
 * space test on single code points.
 */
#include "network/white_space.h"

#include <gtest/gtest.h>

namespace tavro::network {
namespace {

struct TrimCase {
  std::string text;
  std::string trimmed;
};

class TrimUnicodeWhiteSpaceTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimUnicodeWhiteSpaceTest, CutsOnlyWhiteSpaceAtTheEnds) {
  EXPECT_EQ(trim_unicode_white_space(GetParam().text), GetParam().trimmed);
}

// In " \xC2 host \xA0" only the first space goes. C2 announces a two-byte sequence, but a space
// follows instead of a continuation byte; at the other end A0 has no lead byte, so the space
// before it stays too.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimUnicodeWhiteSpaceTest,
    testing::Values(TrimCase{"", ""}, TrimCase{"host", "host"}, TrimCase{" \t\n\v\f\r", ""},
                    TrimCase{"  in side  ", "in side"},
                    // NEL, NBSP, ideographic space, line separator, narrow NBSP
                    TrimCase{"\u0085\u00A0host\u3000\u2028\u202F", "host"},
                    // zero width space is not White_Space
                    TrimCase{"\u200Bhost", "\u200Bhost"},
                    TrimCase{"h\u00E9te\u2003", "h\u00E9te"},
                    // invalid UTF-8 stops the cut at either end
                    TrimCase{" \xC2 host \xA0", "\xC2 host \xA0"},
                    // overlong space is not a space
                    TrimCase{"\xC0\xA0host", "\xC0\xA0host"}));

TEST(IsUnicodeWhiteSpaceTest, KnowsEveryWhiteSpaceCodePoint) {
  // The range 0x2000 to 0x200A is sampled at both ends and in the middle.
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                            0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                            0x202F, 0x205F, 0x3000};
  // The unary plus turns the code point into an integer, as char32_t cannot be streamed to a
  // narrow stream.
  for (const char32_t c : white) EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << +c;
  // 0x08, 0x0E, 0x200B and 0x3001 lie directly beside accepted values and catch a range that is
  // one too wide.
  const char32_t other[] = {0x08, 0x0E, 0x1F, 'a', 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001};
  for (const char32_t c : other) EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << +c;
}

}  // namespace
}  // namespace tavro::network
