#include "http_client/header_map.h"

#include <gtest/gtest.h>

namespace tavro::http {
namespace {

TEST(HeaderName, TokensOnly) {
  for (const char* good : {"Accept-Language", "x-a", "!#$%&'*+-.^_`|~", "A1"}) EXPECT_TRUE(is_valid_header_name(good)) << good;
  for (const char* bad : {"", "X A", "a:b", "a\"b", "a(b", "\xC3\xA9", "a\tb", "a/b"}) EXPECT_FALSE(is_valid_header_name(bad)) << bad;
}

TEST(HeaderValue, EveryByteButControlsExceptTab) {
  for (const char* good : {"", "en-US", "a\tb", "caf\xC3\xA9", "~!@#", " padded "}) EXPECT_TRUE(is_valid_header_value(good)) << good;
  for (std::string bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\x7F"), std::string("a\x01"),
                          std::string(1, '\0')})
    EXPECT_FALSE(is_valid_header_value(bad));
}

TEST(HeaderMap, InsertReplacesEveryValueOfTheNameInAnyCase) {
  HeaderMap map;
  ASSERT_TRUE(map.append("X-A", "1"));
  ASSERT_TRUE(map.append("x-a", "2"));
  ASSERT_TRUE(map.insert("Accept-Language", "en"));
  ASSERT_TRUE(map.insert("accept-language", "ja"));
  ASSERT_TRUE(map.insert("X-a", "3"));
  EXPECT_EQ(map.entries(), (std::vector<HeaderMap::Entry>{{"accept-language", "ja"}, {"x-a", "3"}}));
  EXPECT_EQ(map.find("ACCEPT-LANGUAGE"), "ja");
}

TEST(HeaderMap, AppendKeepsEveryValueInOrder) {
  HeaderMap map;
  ASSERT_TRUE(map.append("X-A", "1"));
  ASSERT_TRUE(map.append("x-a", "2"));
  EXPECT_EQ(map.entries(), (std::vector<HeaderMap::Entry>{{"x-a", "1"}, {"x-a", "2"}}));
  EXPECT_EQ(map.find("x-A"), "1");
}

TEST(HeaderMap, TheNameIsJudgedBeforeTheValueAndAFaultChangesNothing) {
  HeaderMap map;
  EXPECT_EQ(map.insert("bad name", "bad\nvalue"), std::unexpected(std::string("invalid HTTP header name")));
  EXPECT_EQ(map.insert("good", "bad\nvalue"), std::unexpected(std::string("failed to parse header value")));
  EXPECT_EQ(map.append("a b", "v"), std::unexpected(std::string("invalid HTTP header name")));
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace tavro::http
