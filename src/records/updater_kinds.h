// The two value kinds that only the updater's records use: a URL (a JSON
// string that parses as an absolute URL) and a version text (a JSON string
// that, without its leading lower-case "v"s, is a semantic version).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/debug_text.h"
#include "json/kinds.h"
#include "semver/version.h"
#include "url/url.h"

namespace tavro::records {

// A failed URL text: the parser's reason, ": " and the text in its debug
// form ("relative URL without a base: \"pkg/app.zip\"").
inline std::string url_reason(url::ParseError error, std::string_view text) {
  std::string reason(url::parse_error_text(error));
  reason += ": ";
  reason += base::debug_quoted(text, base::kQuotedValueLimit);
  return reason;
}

struct UrlKind {
  using value_type = url::Url;
  static std::string expected() { return "a string representing an URL"; }
  template <class Source>
  static std::expected<url::Url, typename Source::Error> read(Source& source) {
    if (source.token() != json::Token::string) return std::unexpected(json::mismatch(source, expected()));
    auto text = source.take_string();
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = url::Url::parse(*text);
    if (!parsed) return std::unexpected(source.fail(url_reason(parsed.error(), *text)));
    return std::move(*parsed);
  }
  static void write(json::Writer& writer, const url::Url& value) { writer.string(value.href()); }
};

// Every leading lower-case "v" is dropped ("vv1.0.0" is 1.0.0); an upper-case
// "V" is not. An empty rest is "empty string, expected a semver version".
inline std::expected<semver::Version, std::string> parse_version_text(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  auto version = semver::parse(text);
  if (!version) return std::unexpected(version.error().text());
  return std::move(*version);
}

struct VersionTextKind {
  using value_type = semver::Version;
  static std::string expected() { return "a string"; }
  template <class Source>
  static std::expected<semver::Version, typename Source::Error> read(Source& source) {
    if (source.token() != json::Token::string) return std::unexpected(json::mismatch(source, expected()));
    auto text = source.take_string();
    if (!text) return std::unexpected(std::move(text.error()));
    auto version = parse_version_text(*text);
    if (!version) return std::unexpected(source.fail(std::move(version.error())));
    return std::move(*version);
  }
  static void write(json::Writer& writer, const semver::Version& value) { writer.string(semver::to_string(value)); }
};

}  // namespace tavro::records
