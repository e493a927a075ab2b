/*
 * Checks the verdict on a table of URLs, many of them near misses of an allowed form.
 */
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(NavigationVerdict, TheTopFrameStaysOnTheAppOriginAndWebAddressesGoToTheBrowser) {
  constexpr std::string_view origin = "karvo://localhost/";
  using enum NavigationVerdict;
  struct Case {
    std::string_view url;
    NavigationVerdict verdict;
  } cases[] = {
      {"karvo://localhost/index.html", load},
      {"karvo://localhost/index.html#/setting", load},
      {"karvo://localhost/", load},
      {"about:blank", load},
      {"about:srcdoc", load},
      {"about:blank#x", load},
      {"https://example.invalid/help", open_outside},
      {"http://127.0.0.1:8080/", open_outside},
      {"HTTPS://Example.invalid/", open_outside},
      // Another host or scheme of ours is no app page.
      {"karvo://evil/index.html", refuse},
      {"karvo://localhost.evil/", refuse},
      {"karvo:/localhost/index.html", refuse},
      {"asset://localhost/%2Fetc%2Fpasswd", refuse},
      {"file:///etc/passwd", refuse},
      {"data:text/html,<script>1</script>", refuse},
      {"blob:karvo://localhost/1234", refuse},
      {"about:config", refuse},
      {"about:blankx", refuse},
      {"ftp://example.invalid/", refuse},
      {"mailto:a@b.c", refuse},
      {"httpsx://example.invalid/", refuse},
      {"", refuse},
  };
  // Streaming the URL names the failing row.
  for (const auto& c : cases) EXPECT_EQ(navigation_verdict(c.url, origin), c.verdict) << c.url;
}

}  // namespace
}  // namespace shell
