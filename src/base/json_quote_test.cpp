#include "base/json_quote.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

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
    for (std::size_t after : {0, 1, 2, 3, 7, 8, 15, 16, 19}) {
      const std::string head(before, 'a');
      const std::string tail(after, 'z');
      const std::string text = head + GetParam().text + tail;
      const std::string want = "\"" + head + GetParam().quoted + tail + "\"";
      EXPECT_EQ(json_quoted(text), want) << before << " plain bytes before, " << after << " after";
      // The padded form, whatever the bytes past the text hold.
      for (const char pad : {'"', '\x80', 'p'}) {
        std::string padded = text + std::string(16, pad);
        std::string out(json_quoted_padded_bound(text.size()), '\0');
        out.resize(static_cast<std::size_t>(
            write_json_quoted_padded(out.data(), std::string_view(padded).substr(0, text.size())) - out.data()));
        EXPECT_EQ(out, want) << before << " plain bytes before, " << after << " after, padded with " << int{pad};
      }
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

// The vector form and the two-word form find the same first byte that is not plain,
// and none in the same blocks.
TEST(JsonPlainMarks, BothFormsFindTheSameFirstByte) {
  std::mt19937_64 rng(3);
  const char bytes[] = {'a', ' ', '~', '"', '\\', '\0', '\x1f', '\x7f', '\x80', '\xff', '/', 'z'};
  for (int i = 0; i < 20000; ++i) {
    char block[16];
    // Mostly plain, so that the first mark falls anywhere.
    for (char& c : block) c = rng() % 24 == 0 ? bytes[rng() % sizeof bytes] : static_cast<char>('a' + rng() % 26);
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, block, 8);
    std::memcpy(&second, block + 8, 8);
    const std::uint32_t vector = json_plain_marks16(block);
    const std::uint32_t words = json_plain_marks16(first, second);
    std::size_t plain = 0;
    while (plain < 16 && is_json_plain_byte(static_cast<unsigned char>(block[plain]))) ++plain;
    ASSERT_EQ(std::countr_zero(vector | 0x10000u), static_cast<int>(plain));
    ASSERT_EQ(std::countr_zero(words | 0x10000u), static_cast<int>(plain));
  }
}

}  // namespace
}  // namespace tavro::base
