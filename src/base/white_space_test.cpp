#include "base/white_space.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

class UnicodeWhiteSpaceTrim : public testing::TestWithParam<TrimCase> {};

// Blank and trim are one rule: a text is blank exactly when it trims to nothing.
TEST_P(UnicodeWhiteSpaceTrim, CutsOnlyWhiteSpaceAtTheEndsAndBlankMeansTrimsToEmpty) {
  EXPECT_EQ(trim_unicode_white_space(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(is_blank_text(GetParam().text), GetParam().trimmed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeWhiteSpaceTrim,
    testing::Values(TrimCase{"empty", "", ""}, TrimCase{"word", "host", "host"},
                    TrimCase{"ascii_space_only", " \t\n\v\f\r", ""},
                    TrimCase{"inner_space_kept", "  in side  ", "in side"},
                    // NEL, NBSP, ideographic space, line separator, narrow NBSP
                    TrimCase{"unicode_spaces", "\u0085\u00A0host\u3000\u2028\u202F", "host"},
                    TrimCase{"unicode_space_only", "\xC2\xA0\xE2\x80\x83\xE3\x80\x80", ""},
                    // zero width space is not White_Space
                    TrimCase{"zero_width_space", "\u200Bhost", "\u200Bhost"},
                    TrimCase{"zero_width_space_only", "\u200B", "\u200B"},
                    TrimCase{"accented_then_em_space", "h\u00E9te\u2003", "h\u00E9te"},
                    // ill-formed UTF-8 stops the cut at either end
                    TrimCase{"ill_formed_stops_the_cut", " \xC2 host \xA0", "\xC2 host \xA0"},
                    TrimCase{"invalid_byte_only", "\xFF", "\xFF"},
                    // an overlong-encoded space is not a space, neither for trim nor for blank
                    TrimCase{"overlong_space_then_word", "\xC0\xA0host", "\xC0\xA0host"},
                    TrimCase{"overlong_space_only", "\xC0\xA0", "\xC0\xA0"}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(UnicodeWhiteSpace, KnowsEveryWhiteSpaceCodePoint) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : white) EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << +c;
  const char32_t other[] = {0x08, 0x0E, 0x1F, 'a', 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001};
  for (const char32_t c : other) EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << +c;
}

}  // namespace
}  // namespace tavro::base
