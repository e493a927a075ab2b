/*
 * Checks the encoder against known vectors and both decoders against well-formed and malformed
 * text. The plain decoder reports errors as a string with a length or position, while the
 * canonical one returns a Base64Error whose text() is compared. The same faulty text can therefore
 * give different messages in the two tables, and the last test pins down the one input kind that
 * the plain decoder accepts and the canonical one refuses.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::base {
namespace {

struct Base64Case {
  const char* name;
  // A std::string built with an explicit length can hold NUL bytes, which the zero_bytes case
  // needs.
  std::string bytes;
  std::string text;
};

class Base64Encoding : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Encoding, GivesTheStandardAlphabetWithPadding) {
  const auto& c = GetParam();
  const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(base64_encode(bytes), c.text);
}

// RFC 4648 section 10, and the two characters that differ from the URL-safe
// alphabet.
INSTANTIATE_TEST_SUITE_P(
    Rfc4648, Base64Encoding,
    testing::Values(Base64Case{"empty", "", ""}, Base64Case{"one_byte", "f", "Zg=="},
                    Base64Case{"two_bytes", "fo", "Zm8="}, Base64Case{"three_bytes", "foo", "Zm9v"},
                    Base64Case{"four_bytes", "foob", "Zm9vYg=="}, Base64Case{"five_bytes", "fooba", "Zm9vYmE="},
                    Base64Case{"six_bytes", "foobar", "Zm9vYmFy"},
                    Base64Case{"plus_and_slash", std::string("\xfb\xff\xbf", 3), "+/+/"},
                    Base64Case{"zero_bytes", std::string("\0\0\0\0", 4), "AAAAAA=="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, LongInputHasNoLineBreaks) {
  const std::vector<std::uint8_t> bytes(1000, 0xA5);
  const std::string text = base64_encode(bytes);
  // 1000 bytes make 334 groups, the last one partial, so 1336 characters: far past the 64 or 76 at
  // which PEM and MIME encoders break lines.
  EXPECT_EQ(text.size(), 4u * ((1000 + 2) / 3));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "==");  // 1000 mod 3 = 1
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesTheRfc4648VectorsAndDecodesThemBack) {
  // The last vector passes its length because a plain literal would end at the NUL. Its bytes FF
  // FE 00 split into the six-bit values 63, 63, 56 and 0, which are "//4A".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes(plain)), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes(plain)) << encoded;
  }
}

// The length is judged before the characters, so a trailing line feed shows as length 5, not as a
// bad character. "Z===" passes that check but has one symbol, which no byte count gives; the plain
// decoder then reports the position of the first "=", 1.
TEST(Base64, RefusesWhatIsNotThePaddedStandardForm) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Zg", "base64 length 2 is not a multiple of 4"},
      {"Zm9v\n", "base64 length 5 is not a multiple of 4"},
      {"Zm-v", "invalid base64 character at 2"},
      {"Z===", "invalid base64 character at 1"},
      {"Zg==Zg==", "invalid base64 character at 2"},
      {"Zm=v", "invalid base64 character at 2"},
  };
  for (const auto& [text, error] : cases) {
    auto r = base64_decode(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
}


struct CanonicalCase {
  const char* name;
  std::string_view text;
  std::string_view bytes_or_error;  // the decoded bytes, or the error's text
  bool ok;
};

class CanonicalBase64 : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalBase64, DecodesOnlyWhatTheEncoderWrites) {
  const auto& c = GetParam();
  auto r = base64_decode_canonical(c.text);
  if (c.ok) {
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(*r, bytes(c.bytes_or_error));
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.bytes_or_error);
  }
}

// Several texts break more than one rule, so they fix the order of the checks: "Z===" has a wrong
// symbol count and wrong padding, and the count is reported. In "Zh==" the "h" has the value 33,
// binary 100001; its top two bits finish the byte "f" and the low four, 0001, are spare but not
// zero. In "Zm9=" the "9" is 61, binary 111101, with the spare bits 01. The numbers in the
// messages are byte values, such as 104 for "h", not alphabet values.
INSTANTIATE_TEST_SUITE_P(
    Texts, CanonicalBase64,
    testing::Values(CanonicalCase{"empty", "", "", true}, CanonicalCase{"one_byte", "Zg==", "f", true},
                    CanonicalCase{"two_bytes", "Zm8=", "fo", true}, CanonicalCase{"three_bytes", "Zm9v", "foo", true},
                    CanonicalCase{"six_bytes", "Zm9vYmFy", "foobar", true},
                    CanonicalCase{"minus_is_no_symbol", "Zm-v", "Invalid symbol 45, offset 2.", false},
                    CanonicalCase{"line_feed_at_the_end", "Zm9v\n", "Invalid symbol 10, offset 4.", false},
                    CanonicalCase{"blank_inside", "Zm 9v", "Invalid symbol 32, offset 2.", false},
                    CanonicalCase{"url_safe_underscore", "Zm9_", "Invalid symbol 95, offset 3.", false},
                    CanonicalCase{"symbol_after_padding", "Zg==Zg==", "Invalid symbol 61, offset 2.", false},
                    CanonicalCase{"padding_inside_a_group", "Zm=v", "Invalid symbol 61, offset 2.", false},
                    CanonicalCase{"non_ascii_byte", "Zm9\xc3\xa9", "Invalid symbol 195, offset 3.", false},
                    CanonicalCase{"one_symbol", "Z", "Invalid input length: 1", false},
                    CanonicalCase{"five_symbols", "Zm9vY", "Invalid input length: 5", false},
                    CanonicalCase{"one_symbol_padded", "Z===", "Invalid input length: 1", false},
                    CanonicalCase{"padding_missing", "Zg", "Invalid padding", false},
                    CanonicalCase{"padding_short", "Zg=", "Invalid padding", false},
                    CanonicalCase{"padding_too_long", "Zm8==", "Invalid padding", false},
                    CanonicalCase{"padding_on_a_whole_group", "Zm9v====", "Invalid padding", false},
                    CanonicalCase{"only_padding", "==", "Invalid padding", false},
                    CanonicalCase{"spare_bits_after_one_byte", "Zh==", "Invalid last symbol 104, offset 1.", false},
                    CanonicalCase{"spare_bits_after_two_bytes", "Zm9=", "Invalid last symbol 57, offset 2.", false}),
    [](const auto& info) { return std::string(info.param.name); });

// "Zh==" and "Zg==" both decode to "f" here, so different texts can stand for equal bytes.
TEST(Base64, ThePlainDecoderStillTakesSpareBits) { EXPECT_EQ(base64_decode("Zh=="), bytes("f")); }

}  // namespace
}  // namespace tavro::base
