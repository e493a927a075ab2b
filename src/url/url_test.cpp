#include "url/url.h"

#include <gtest/gtest.h>

namespace tavro::url {
namespace {

struct HrefCase {
  const char* input;
  const char* href;
};

class UrlHref : public testing::TestWithParam<HrefCase> {};

TEST_P(UrlHref, IsTheStandardsSerialisation) {
  auto parsed = parse_url(GetParam().input);
  ASSERT_TRUE(parsed.has_value()) << GetParam().input << ": " << parsed.error();
  EXPECT_EQ(parsed->href(), GetParam().href);
  auto again = parse_url(parsed->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->href(), parsed->href()) << "serialising is stable";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UrlHref,
    testing::Values(
        HrefCase{"tavro://google-oauth-success", "tavro://google-oauth-success"},
        HrefCase{"TAVRO://Open/Path?x=1#f", "tavro://Open/Path?x=1#f"},
        HrefCase{"  tavro://a\tb\n/c  ", "tavro://ab/c"},
        HrefCase{"tavro:open?x=1", "tavro:open?x=1"},
        HrefCase{"tavro:/a/../b", "tavro:/b"},
        HrefCase{"tavro://h/a b<>\"`{}", "tavro://h/a%20b%3C%3E%22%60%7B%7D"},
        HrefCase{"tavro://h?q=a b'", "tavro://h?q=a%20b'"},
        HrefCase{"tavro://h#a b`", "tavro://h#a%20b%60"},
        HrefCase{"tavro://h/é", "tavro://h/%C3%A9"},
        HrefCase{"tavro://HoSt/", "tavro://HoSt/"},
        HrefCase{"tavro:///path", "tavro:///path"},
        HrefCase{"tavro:a/..//b", "tavro:a/..//b"},
        HrefCase{"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
        HrefCase{"HTTP://EXAMPLE.com:80/a/./b/../c", "http://example.com/a/c"},
        HrefCase{"https://user:pa ss@host:8443/x", "https://user:pa%20ss@host:8443/x"},
        HrefCase{"http://example.com\\a\\b", "http://example.com/a/b"},
        HrefCase{"http:example.com", "http://example.com/"},
        HrefCase{"http://0x7f.1/", "http://127.0.0.1/"},
        HrefCase{"http://2130706433", "http://127.0.0.1/"},
        HrefCase{"http://0300.0250.0.1", "http://192.168.0.1/"},
        HrefCase{"http://[0:0:0:0:0:0:0:1]:8080", "http://[::1]:8080/"},
        HrefCase{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        HrefCase{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        HrefCase{"http://bücher.example/", "http://xn--bcher-kva.example/"},
        HrefCase{"http://%41.com", "http://a.com/"},
        HrefCase{"https://h/?q='", "https://h/?q=%27"},
        HrefCase{"file:///C:/x", "file:///C:/x"},
        HrefCase{"file://localhost/etc/hosts", "file:///etc/hosts"},
        HrefCase{"file:c|/x", "file:///c:/x"},
        HrefCase{"mailto:a@b.c", "mailto:a@b.c"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class UrlRefused : public testing::TestWithParam<const char*> {};

TEST_P(UrlRefused, IsNoUrl) {
  auto parsed = parse_url(GetParam());
  EXPECT_FALSE(parsed.has_value()) << GetParam() << " gave " << parsed->href();
  if (!parsed) {
    EXPECT_TRUE(parsed.error().starts_with("invalid URL: ")) << parsed.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, UrlRefused,
                         testing::Values("", "no scheme", "/relative/path", "1tavro://x", "tavro://h o/", "tavro://a<b/",
                                         "http://", "http://a b/", "http://ex%ample.com/", "http://1.2.3.256/",
                                         "http://1.2.3.4.5/", "http://[::1/", "http://[1::2::3]/", "http://h:65536/",
                                         "http://h:8x/", "https://user@/x", "http://xn--a.com/", "http://a\xe2\x80\x8d.b/"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Url, KeepsItsParts) {
  auto parsed = parse_url("https://u:p@h.example:8443/a/b?q#f");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->scheme, "https");
  EXPECT_EQ(parsed->username, "u");
  EXPECT_EQ(parsed->password, "p");
  EXPECT_EQ(parsed->host, "h.example");
  EXPECT_EQ(parsed->port, 8443);
  EXPECT_EQ(parsed->path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parsed->query, "q");
  EXPECT_EQ(parsed->fragment, "f");
}

}  // namespace
}  // namespace tavro::url
