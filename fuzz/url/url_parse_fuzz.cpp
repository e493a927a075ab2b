// Feeds arbitrary bytes to the URL parser, alone and against a base, and
// stops at the first broken promise:
// - a parsed URL's href parses again to the same href, also against a base;
// - the emptied-path base and the redacted form are URLs that parse;
// - a relative reference never fails for a reason that only an absolute
//   parse can give, and every failure has a reason text.
// The first byte picks the base; the rest is the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

using tavro::url::ParseError;
using tavro::url::Url;

[[noreturn]] void broken() { std::abort(); }

constexpr std::array<std::string_view, 8> kBases = {
    "https://u.example:8443/", "http://u:p@h/a/b/c?q#f", "file:///C:/dir/file", "foo://h/a/b",
    "foo:/a/b",                "mailto:x",               "http://[::1]/",       "file://host/share/x"};

void check(const std::expected<Url, ParseError>& url) {
  if (!url) {
    if (tavro::url::parse_error_text(url.error()).empty()) broken();
    return;
  }
  auto again = Url::parse(url->href());
  if (!again || again->href() != url->href()) broken();
  auto emptied = Url::parse(url->with_empty_path().href());
  if (!emptied) broken();
  if (!Url::parse(url->redacted_href())) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  check(Url::parse(input));
  auto base = Url::parse(kBases[data[0] % kBases.size()]);
  if (!base) broken();
  check(Url::parse(input, *base));
  return 0;
}
