/*
 * Builds the inputs on which two URL parsers are compared: a hand-written list and a seeded random
 * mix. Both come back in a fixed order, and the comparing test pairs each case with the other
 * parser's answer by index. The list is filled through two small lambdas, one for inputs parsed
 * alone and one for inputs with a base. The mix draws one piece per URL part from the constant
 * tables, then sometimes spoils the text and sometimes adds a base.
 */
#include "corpus.h"

#include <array>
#include <random>
#include <string_view>

namespace tavro::url::differential {

// The literals are read up to their first zero byte, so a zero is written as %00. A hex escape
// swallows the hex digits after it, which is why some literals are split: "\x01" "b" is byte 1 and
// then b, while "\x01b" would be the single byte 1B.
std::vector<Case> edge_cases() {
  std::vector<Case> cases;
  const auto alone = [&](std::string input) { cases.push_back({std::move(input), std::nullopt}); };
  const auto against = [&](std::string input, std::string base) { cases.push_back({std::move(input), std::move(base)}); };

  // Letter case and default ports.
  for (const char* t : {"HTTP://H.Example:80/{{a}}/x", "HTTPS://EXAMPLE.COM:443/", "https://example.com:80/",
                        "http://example.com:443/", "WS://h:80/", "wss://h:443/", "ftp://h:21/", "ftp://h:22/",
                        "http://h:0/", "http://h:08/", "http://h:65535/", "http://h:65536/", "http://h:/x",
                        "http://h:00000000000000000080/", "http://h:99999999999999999999/", "FOO://H/A", "file://H/A",
                        "HtTp://ExAmPlE.cOm/PaTh?QuErY#FrAg"})
    alone(t);
  // Braces, placeholders and other characters in paths, queries and fragments.
  for (const char* t :
       {"https://u.example/app_versions/karvo/update/{{target}}/{{arch}}/{{current_version}}",
        "https://u.example/latest.json?target={{target}}&bundle={{bundle_type}}", "http://h/a^b?c^d{e}#f{g}",
        "http://h/a`b?c`d#e`f", "http://h/a\"b?c\"d#e\"f", "http://h/a<b>?<c>#<d>", "http://h/a'b?c'd#e'f",
        "foo://h/a'b?c'd", "http://h/a b?c d#e f", "http://h/%7b%7B?%7b#%7B", "http://h/%zz?%zz#%zz",
        "http://h/a%2Fb", "http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/?#", "http://h/??##", "http://h/|",
        "http://h/a|b?c|d", "http://h/\x7F", "http://h/a\x01" "b?\x01#\x01", "http://h/%00"})
    alone(t);
  // Backslashes and slashes.
  for (const char* t : {"http:\\\\h\\a\\b", "http:/\\h/", "http:\\/h/", "http:h/x", "http:///h/", "http:////h/",
                        "foo:\\\\h\\a", "foo://h\\a", "file:\\\\h\\a", "http://h\\@/x", "HTTP:/h"})
    alone(t);
  // Dot segments.
  for (const char* t : {"http://h/a/./b/../../c", "http://h/%2e%2E/x", "http://h/.%2E/x", "http://h/a/..",
                        "http://h/a/.", "http://h/a/%2e", "http://h/..", "http://h/../../..", "foo:///x/../..",
                        "foo:/.//p", "foo:/..//p", "web+demo:/.//not-a-host/", "http://h/a/b/...", "http://h/./a/./",
                        "file:///a/../../b", "file:///C:/../..", "file:///c|/x/.."})
    alone(t);
  // IPv4 number forms.
  for (const char* t : {"http://127.0.0.1/", "http://0x7f.1/", "http://0177.0.0.1/", "http://0x7F000001/",
                        "http://2130706433/", "http://127.1/", "http://127.0.1/", "http://1.2.3/", "http://0x/",
                        "http://0x.0x.0/", "http://4294967295/", "http://4294967296/", "http://1.2.3.256/",
                        "http://256.1.1.1/", "http://1.2.3.4.5/", "http://1.2.3.4./", "http://1..2/",
                        "http://09.1/", "http://a.b.09/", "http://a.0x1g/", "http://999999999999/",
                        "http://0000000000000000177.1/", "http://1.0x100/", "http://1.65536/", "http://1.2.65536/",
                        "foo://127.1/", "http://1.2.3.4.5.example/", "http://example.1/"})
    alone(t);
  // IPv6.
  for (const char* t : {"http://[::1]/", "http://[0:0::1]/", "http://[1:0::]/", "http://[1:2:3:4:5:6:7:8]/",
                        "http://[1:2:3:4:5:6:7::]/", "http://[::ffff:1.2.3.4]/", "http://[::1.2.3]/",
                        "http://[::1.2.3.4.5]/", "http://[1::2::3]/", "http://[::1", "http://[::1]x/",
                        "http://[1:2:3:4:5:6:7:8:9]/", "http://[:1]/", "http://[1:]/", "http://[0:0:1:0:0:0:0:1]/",
                        "http://[1:0:0:2::3:0]/", "http://[FFFF::]:8080/", "foo://[::1]/", "foo://[v1.x]/",
                        "http://[::01.2.3.4]/", "http://[::1.2.3.04]/"})
    alone(t);
  // Domains: IDN, percent-encoded, forbidden characters.
  for (const char* t : {"http://m\xC3\xBCnchen.de/", "http://xn--mnchen-3ya.de/", "http://XN--MNCHEN-3YA.DE./",
                        "http://fa\xC3\x9F.de/", "http://\xEF\xBD\x85\xEF\xBD\x98.com/", "http://\xD9\xA1.\xD9\xA2/",
                        "http://xn--a.com/", "http://xn--/", "http://a\xE2\x80\x8D" "b.com/", "http://%C2%AD/",
                        "http://\xC2\xAD.com/", "http://a%2Eb/", "http://%41.com/", "http://ex ample/",
                        "http://a<b/", "http://a%3Cb/", "http://a_b/", "http://-a.b/", "http://a-.b/",
                        "http://ab--c.d/", "http://a..b/", "http://./", "http://../", "http://%zz/",
                        "http://a%00b/", "http://\xE2\x91\xB4.com/", "http://localhost/", "foo://a b/", "foo://a^b/",
                        "foo://a%20b/", "foo://\xC3\xA9/", "foo://", "foo:///", "http://a%25b/"})
    alone(t);
  // User info.
  for (const char* t : {"http://u:p@h/", "http://:p@h/", "http://u:@h/", "http://a@b@h/", "http://u@/",
                        "http://@h/", "http://u:p:q@h/", "http://\xC3\xBC:%41@h/", "http://a b:c d@h/",
                        "http://[@h/", "foo://u:p@h/", "http://u@:80/"})
    alone(t);
  // Opaque paths and file URLs.
  for (const char* t : {"mailto:a@b", "a:b c?d", "a:b c#d", "data:text/plain,a b", "javascript:alert(1)",
                        "sc:\\../", "file:c:/x", "file:C|/x", "file:///C|/x", "file://localhost/x", "file://LOCALHOST/x",
                        "file://h/x", "file:/x", "file:x", "file:", "file://", "file:///", "file://c:/x",
                        "1a:b", "a+b-c.d:x", "+a:b"})
    alone(t);
  // Failures and leading and trailing noise.
  for (const char* t : {"", " ", "\t http://h/\n ", "http://h/\ta\nb", "h\tt\ntp://h/", "http:", "https:",
                        "http:/", "http://", "http://:80/", "//h/x", "/x", "x", ":", "::", "http://h/ \x01"})
    alone(t);

  // Relative references against a base, the emptied-path base of the
  // release manifest among them.
  for (const char* b : {"https://u.example:8443/", "https://u:p@u.example/", "http://h/a/b/c?q#f",
                        "file:///C:/dir/file", "foo://h/a/b", "foo:/a/b", "mailto:x"}) {
    // The 22 references meet each of the 7 bases, which makes 154 cases. Every base must itself
    // parse, since the test stops at one that does not.
    for (const char* t : {"pkg/app.zip", "/pkg/app.zip", "//cdn.example/app.zip", "./a/../b", "..", "../..",
                          "?y", "#z", "", " ", "\\x", "http:rel", "https:rel", "foo:rel", "C|/x", "/C:/x", "//",
                          "///x", "http://other/", "file:rel", "%2e%2e/x", "a?b#c"})
      against(t, b);
  }
  return cases;
}

namespace {

// Both ends of the distribution are included, hence N - 1; a table without entries would make that
// wrap round. Entries are equally likely, so a piece that stands twice in a table is drawn twice
// as often.
template <std::size_t N>
std::string_view pick(std::mt19937& rng, const std::array<std::string_view, N>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// The written size must match the list: a larger one still compiles and fills the rest with empty
// pieces, which shifts the odds. "1a:" cannot be a scheme because it begins with a digit.
constexpr std::array<std::string_view, 14> kSchemes = {"http:", "https:", "HTTP:", "file:", "foo:", "ws:", "wss:",
                                                       "ftp:", "mailto:", "", "a+b-c.d:", "1a:", "web+x:", "FoO:"};
// The usual "//" stands twice, so it is drawn two times in eight. Backslashes count as slashes for
// schemes such as http, but not for foo.
constexpr std::array<std::string_view, 8> kSlashes = {"", "/", "//", "///", "\\\\", "/\\", "\\", "//"};
// Three blanks in nine leave about a third of the URLs without user info. In "a@b@" the last @
// ends the user info, so the host starts after it.
constexpr std::array<std::string_view, 9> kUsers = {"", "", "", "u@", "u:p@", ":@", "a@b@", "\xC3\xBC:%41@", "@"};
// The neighbours decide what a piece becomes: after "file:" and "///", "C:" is a drive letter,
// while "h" with the port ":65535" is a path segment that merely begins like one.
constexpr std::array<std::string_view, 32> kHosts = {
    "h", "H.Example", "example.com.", "127.0.0.1", "0x7f.1", "0177.0.0.1", "1.2.3", "4294967295", "[::1]",
    "[1:0::]", "[::ffff:1.2.3.4]", "m\xC3\xBCnchen.de", "xn--mnchen-3ya.de", "EXAMPLE%2Ecom", "a..b", "", "%41",
    "ex ample", "[::1", "a_b", "\xEF\xBD\x85\xEF\xBD\x98.com", "fa\xC3\x9F.de", "localhost", "1.2.3.4.5", "09.1",
    "\xD9\xA1.\xD9\xA2", "C:", "c|", "xn--a", "a^b", "%C2%AD", "256.0.0.1"};
// 65535 is the largest port, 65536 is one past it, and ":08" is port 8 with a leading zero.
constexpr std::array<std::string_view, 11> kPorts = {"", "", "", ":", ":80", ":443", ":8080", ":65535", ":65536",
                                                     ":08", ":a"};
// "a/b" has no leading slash and runs into the piece before it: host "h" without a port becomes
// "ha", and ":80" becomes the bad port ":80a".
constexpr std::array<std::string_view, 16> kPaths = {"", "/", "/a/b", "/a/./b/../c", "/%2e%2E/x", "/{{a}}/x",
                                                     "/a b", "/\xC3\xBC", "\\a\\b", "/..", "/./", "/C|/x", "/a^b`c",
                                                     "/%zz", "a/b", "/a'b\"c"};
constexpr std::array<std::string_view, 8> kQueries = {"", "", "?", "?a=b", "?{{x}}", "?a b'c", "?\xC3\xBC", "?a`<>"};
constexpr std::array<std::string_view, 6> kFragments = {"", "", "#", "#f", "#a b`<>", "#\xC3\xBC"};
constexpr std::array<std::string_view, 6> kBases = {"https://u.example:8443/", "http://h/a/b/c?q#f",
                                                    "file:///C:/dir/file", "foo://h/a/b", "mailto:x", "foo:/a/b"};
// A URL parser drops tabs and newlines wherever they stand but trims spaces only at the ends; the
// last two bytes are not UTF-8 on their own.
constexpr std::array<std::string_view, 5> kNoise = {"\t", "\n", " ", "\xFF", "\xC3"};

}  // namespace

// The draws share one generator, so a new table entry, draw or branch changes the cases after it
// too. The same seed repeats the list with one standard library; another may map the generator's
// numbers to indexes differently.
std::vector<Case> random_cases(std::uint32_t seed, std::size_t count) {
  std::mt19937 rng(seed);
  std::vector<Case> cases;
  cases.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    text += pick(rng, kSchemes);
    text += pick(rng, kSlashes);
    text += pick(rng, kUsers);
    text += pick(rng, kHosts);
    text += pick(rng, kPorts);
    text += pick(rng, kPaths);
    text += pick(rng, kQueries);
    text += pick(rng, kFragments);
    // About one case in five is spoilt. Each table has a blank entry, so the text can be empty and
    // is then left alone.
    if (rng() % 5 == 0 && !text.empty()) {
      const std::size_t at = rng() % (text.size() + 1);
      text.insert(at, pick(rng, kNoise));
    }
    Case c{std::move(text), std::nullopt};
    // About a third of the cases get a base, whatever their scheme, so absolute inputs meet one
    // too.
    if (rng() % 3 == 0) c.base = std::string(pick(rng, kBases));
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace tavro::url::differential
