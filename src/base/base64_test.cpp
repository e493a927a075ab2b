#include "base/base64.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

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
