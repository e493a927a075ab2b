#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::base {
namespace {

struct Base64Case {
  const char* name;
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
  EXPECT_EQ(text.size(), 4u * ((1000 + 2) / 3));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "==");  // 1000 mod 3 = 1
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesTheRfc4648VectorsAndDecodesThemBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes(plain)), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes(plain)) << encoded;
  }
}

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

}  // namespace
}  // namespace tavro::base
