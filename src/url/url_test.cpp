#include "url/url.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tavro::url {
namespace {

// The texts of the reasons, exactly as they reach the pages.
TEST(UrlParseError, EveryReasonHasItsText) {
  const std::pair<ParseError, std::string_view> cases[] = {
      {ParseError::empty_host, "empty host"},
      {ParseError::invalid_international_domain, "invalid international domain name"},
      {ParseError::invalid_port, "invalid port number"},
      {ParseError::invalid_ipv4_address, "invalid IPv4 address"},
      {ParseError::invalid_ipv6_address, "invalid IPv6 address"},
      {ParseError::invalid_domain_character, "invalid domain character"},
      {ParseError::relative_url_without_base, "relative URL without a base"},
      {ParseError::relative_url_with_opaque_base, "relative URL with a cannot-be-a-base base"},
      {ParseError::set_host_on_opaque_path, "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set"},
      {ParseError::overflow, "URLs more than 4 GB are not supported"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(parse_error_text(error), text);
}

struct ReasonCase {
  const char* name;
  std::string input;
  const char* base;  // nullptr: parsed alone
  ParseError reason;
};

class UrlReason : public testing::TestWithParam<ReasonCase> {};

// Which reason each kind of failure gives (Node's URL only says "invalid").
TEST_P(UrlReason, FailsWithItsReason) {
  const ReasonCase& c = GetParam();
  std::expected<Url, ParseError> got = std::unexpected(ParseError::overflow);
  if (c.base) {
    auto base = Url::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    got = Url::parse(c.input, *base);
  } else {
    got = Url::parse(c.input);
  }
  ASSERT_FALSE(got) << got->href();
  EXPECT_EQ(parse_error_text(got.error()), parse_error_text(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UrlReason,
    testing::Values(
        ReasonCase{"empty_text", "", nullptr, ParseError::relative_url_without_base},
        ReasonCase{"path_alone", "pkg/app.zip", nullptr, ParseError::relative_url_without_base},
        ReasonCase{"scheme_relative", "//h/x", nullptr, ParseError::relative_url_without_base},
        ReasonCase{"special_without_host", "http://", nullptr, ParseError::empty_host},
        ReasonCase{"user_without_host", "http://user@/x", nullptr, ParseError::empty_host},
        ReasonCase{"port_without_host", "http://:80/", nullptr, ParseError::empty_host},
        ReasonCase{"soft_hyphen_maps_to_nothing", "http://%C2%AD/", nullptr, ParseError::empty_host},
        ReasonCase{"port_too_large", "http://h:65536/", nullptr, ParseError::invalid_port},
        ReasonCase{"port_with_letter", "http://h:8a/", nullptr, ParseError::invalid_port},
        ReasonCase{"port_with_space", "http://h: 8/", nullptr, ParseError::invalid_port},
        ReasonCase{"five_ipv4_parts", "http://1.2.3.4.5/", nullptr, ParseError::invalid_ipv4_address},
        ReasonCase{"ipv4_part_too_large", "http://1.2.3.256/", nullptr, ParseError::invalid_ipv4_address},
        ReasonCase{"ipv4_bad_octal", "http://a.b.09/", nullptr, ParseError::invalid_ipv4_address},
        ReasonCase{"ipv4_past_32_bits", "http://4294967296/", nullptr, ParseError::invalid_ipv4_address},
        ReasonCase{"ipv6_unclosed", "http://[::1/", nullptr, ParseError::invalid_ipv6_address},
        ReasonCase{"ipv6_two_compressions", "http://[1::2::3]/", nullptr, ParseError::invalid_ipv6_address},
        ReasonCase{"ipv6_short_ipv4", "http://[::1.2.3]/", nullptr, ParseError::invalid_ipv6_address},
        ReasonCase{"space_in_domain", "http://ex ample/", nullptr, ParseError::invalid_domain_character},
        ReasonCase{"percent_in_domain", "http://%zz/", nullptr, ParseError::invalid_domain_character},
        ReasonCase{"caret_in_opaque_host", "foo://a^b/", nullptr, ParseError::invalid_domain_character},
        ReasonCase{"bad_punycode", "http://xn--a.com/", nullptr, ParseError::invalid_international_domain},
        ReasonCase{"joiner_out_of_context", "http://a\xE2\x80\x8D" "b.com/", nullptr,
                   ParseError::invalid_international_domain},
        ReasonCase{"relative_against_opaque_path", "y", "mailto:x", ParseError::relative_url_with_opaque_base},
        ReasonCase{"query_against_opaque_path", "a?b#c", "mailto:x", ParseError::relative_url_with_opaque_base},
        // UTS #46's Bidi rule: a label may not begin with an Arabic-Indic digit.
        ReasonCase{"label_of_arabic_indic_digits", "http://\xD9\xA1.\xD9\xA2/", nullptr,
                   ParseError::invalid_international_domain}),
    [](const auto& info) { return std::string(info.param.name); });

struct HrefCase {
  const char* name;
  std::string input;
  const char* base;
  const char* href;
};

class UrlHref : public testing::TestWithParam<HrefCase> {};

// The Standard's answers, among them those where Node's parser leaves it
// (the differential test passes over these kinds).
TEST_P(UrlHref, ParsesToTheStandardsHref) {
  const HrefCase& c = GetParam();
  std::expected<Url, ParseError> got = std::unexpected(ParseError::overflow);
  if (c.base) {
    auto base = Url::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    got = Url::parse(c.input, *base);
  } else {
    got = Url::parse(c.input);
  }
  ASSERT_TRUE(got) << parse_error_text(got.error());
  EXPECT_EQ(got->href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Hrefs, UrlHref,
    testing::Values(
        HrefCase{"host_case_default_port_and_braces", "HTTP://H.Example:80/{{a}}/x", nullptr,
                 "http://h.example/%7B%7Ba%7D%7D/x"},
        HrefCase{"braces_stay_in_query", "https://u.example/l?t={{target}}", nullptr,
                 "https://u.example/l?t={{target}}"},
        HrefCase{"backslash_is_a_slash", "http://h\\a", nullptr, "http://h/a"},
        HrefCase{"fragment_alone_against_opaque_path", "#z", "mailto:x", "mailto:x#z"},
        // A ".." that empties the path appends an empty segment, whatever
        // the scheme ("/foo/.." is "/foo/", not "/foo").
        HrefCase{"dot_dot_leaves_slash_on_non_special_host", "foo://h/..", nullptr, "foo://h/"},
        HrefCase{"dot_dot_leaves_slash_before_query", "web+x://h/a/..?q", nullptr, "web+x://h/?q"},
        HrefCase{"dot_dot_leaves_slash_without_host", "../..", "foo:/a/b", "foo:/"},
        // Only a letter and ":" alone is a drive letter that ".." keeps.
        HrefCase{"dot_dot_removes_segment_that_only_begins_like_a_drive", "file:///h:6/..", nullptr, "file:///"},
        HrefCase{"dot_dot_keeps_drive_letter", "file:///h:/..", nullptr, "file:///h:/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Url, ComponentsOfAParsedUrl) {
  auto url = Url::parse("HTTPS://User:Pw@Example.COM:8443/a/b?q=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://User:Pw@example.com:8443/a/b?q=1#f");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "User");
  EXPECT_EQ(url->password(), "Pw");
  EXPECT_EQ(url->host_text(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "f");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
}

TEST(Url, DefaultPortIsDroppedAndKnown) {
  auto url = Url::parse("http://h:80/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port(), std::nullopt);
  EXPECT_EQ(url->port_or_known_default(), 80);
  EXPECT_EQ(url->href(), "http://h/");
}

TEST(Url, HostKinds) {
  auto v4 = Url::parse("http://0x7f.1/");
  auto v6 = Url::parse("http://[0:0::1]/");
  auto opaque = Url::parse("foo://A%41/");
  ASSERT_TRUE(v4 && v6 && opaque);
  EXPECT_EQ(std::get<Ipv4>(*v4->host()).address, 0x7F000001u);
  EXPECT_EQ(v6->host_text(), "[::1]");
  EXPECT_EQ(std::get<OpaqueHost>(*opaque->host()).text, "A%41");
}

TEST(Url, EmptyPathBaseKeepsOriginOnly) {
  auto endpoint = Url::parse("https://u:p@up.example:8443/dir/latest.json?x=1#top");
  ASSERT_TRUE(endpoint);
  const Url base = endpoint->with_empty_path();
  EXPECT_EQ(base.href(), "https://u:p@up.example:8443/");
  auto resolved = Url::parse("pkg/app.zip", base);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->href(), "https://u:p@up.example:8443/pkg/app.zip");
  auto other = Url::parse("foo://h/a/b?q")->with_empty_path();
  EXPECT_EQ(other.href(), "foo://h");
}

TEST(Url, RedactedFormHidesUserInfo) {
  EXPECT_EQ(Url::parse("https://user:secret@h/x")->redacted_href(), "https://***@h/x");
  EXPECT_EQ(Url::parse("https://:secret@h/x")->redacted_href(), "https://***@h/x");
  EXPECT_EQ(Url::parse("https://h/x")->redacted_href(), "https://h/x");
}

TEST(Url, SerialisationParsesToTheSameUrl) {
  for (const char* text : {"http://h/%7B%7Ba%7D%7D/x", "web+demo:/.//not-a-host/", "file:///C:/x", "a:b c?d#e",
                           "http://[1::]/", "foo://"}) {
    auto first = Url::parse(text);
    ASSERT_TRUE(first) << text;
    auto second = Url::parse(first->href());
    ASSERT_TRUE(second) << first->href();
    EXPECT_EQ(second->href(), first->href());
  }
}

TEST(Url, IllFormedUtf8CountsAsReplacementCharacters) {
  auto url = Url::parse("http://h/a\xFF" "b");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), "/a%EF%BF%BDb");
}

}  // namespace
}  // namespace tavro::url
