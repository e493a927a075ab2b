#include "base/json_quote.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

class JsonQuoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuoting, EscapesOnlyWhatJsonNeedsAndReplacesIllFormedBytes) {
  std::string out = "prefix:";
  append_json_quoted(out, GetParam().text);
  EXPECT_EQ(out, "prefix:" + GetParam().quoted);
  EXPECT_EQ(json_quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonQuoting,
    testing::Values(QuoteCase{"plain", "hello", "\"hello\""}, QuoteCase{"empty", "", "\"\""},
                    QuoteCase{"quote_backslash_controls", "\"\\\n\t\x01\xC3\xA9", R"("\"\\\n\t\u0001)" "\xC3\xA9\""},
                    QuoteCase{"named_controls", "\b\f\r", R"("\b\f\r")"},
                    QuoteCase{"other_controls", std::string("\x00\x1f", 2), R"("\u0000\u001f")"},
                    QuoteCase{"slash_and_delete_unchanged", "/\x7f", "\"/\x7f\""},
                    QuoteCase{"four_byte_character", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                    QuoteCase{"bytes_that_are_not_utf8", "a\xFF\xC3", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
                    // One replacement per maximal ill-formed subpart, as in utf8_lossy.
                    QuoteCase{"cut_off_sequence", "\xE4\xBD" "b", "\"\xEF\xBF\xBD" "b\""},
                    QuoteCase{"encoded_surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// Runs of plain bytes are taken eight at a time: a byte that needs escaping or a
// second look must be found wherever it falls in a long text, and the plain bytes
// around it must come out unchanged.
struct SpecialByte {
  const char* name;
  std::string text;
  std::string quoted;
};

class JsonQuotingInLongText : public testing::TestWithParam<SpecialByte> {};

TEST_P(JsonQuotingInLongText, FindsTheByteAtEveryOffsetOfARun) {
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{19}}) {
      const std::string head(before, 'a');
      const std::string tail(after, 'z');
      EXPECT_EQ(json_quoted(head + GetParam().text + tail), "\"" + head + GetParam().quoted + tail + "\"")
          << before << " plain bytes before, " << after << " after";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonQuotingInLongText,
    testing::Values(SpecialByte{"quote", "\"", "\\\""}, SpecialByte{"backslash", "\\", "\\\\"},
                    SpecialByte{"line_feed", "\n", "\\n"}, SpecialByte{"nul", std::string(1, '\0'), "\\u0000"},
                    SpecialByte{"unit_separator", "\x1f", "\\u001f"}, SpecialByte{"space", " ", " "},
                    SpecialByte{"delete", "\x7f", "\x7f"}, SpecialByte{"two_byte", "\xC3\xA9", "\xC3\xA9"},
                    SpecialByte{"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    SpecialByte{"ill_formed", "\xFF", "\xEF\xBF\xBD"},
                    SpecialByte{"cut_off_at_a_plain_byte", "\xE4\xBD", "\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<SpecialByte>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::base
