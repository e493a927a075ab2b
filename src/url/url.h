// URLs by the WHATWG URL Standard: the basic URL parser (special schemes
// with their default ports, "file" with drive letters, opaque paths of the
// other schemes), relative references resolved against a base, and the
// serialiser. Outside input never fails by exception: a text that is no URL
// gives one of the reasons of parse_error.h.
//
// Guaranteed: href() is the Standard's serialisation, and parsing it again
// gives the same URL. Input that is not UTF-8 is read with each ill-formed
// subpart as U+FFFD, as a page's string would reach the parser.
// Not guaranteed: the Standard's validation errors (those that do not fail
// the parse) are not reported.
// Threads: a Url is a plain value; all functions may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/host.h"
#include "url/parse_error.h"

namespace tavro::url {

class Url {
 public:
  // An absolute URL: a text without a scheme is relative_url_without_base.
  static std::expected<Url, ParseError> parse(std::string_view input);
  // `input` resolved against `base` (an absolute URL in its own right, or a
  // relative reference). A relative reference against a base with an opaque
  // path is relative_url_with_opaque_base, unless it is a fragment alone.
  static std::expected<Url, ParseError> parse(std::string_view input, const Url& base);

  const std::string& href() const noexcept { return href_; }
  std::string_view scheme() const noexcept { return scheme_; }
  const std::string& username() const noexcept { return username_; }
  const std::string& password() const noexcept { return password_; }
  const std::optional<Host>& host() const noexcept { return host_; }
  // The host's serialisation; empty without a host.
  std::string host_text() const;
  // The port when it is not the scheme's default.
  std::optional<std::uint16_t> port() const noexcept { return port_; }
  std::optional<std::uint16_t> port_or_known_default() const noexcept;
  // The serialised path ("/a/b", or the opaque path itself).
  std::string path() const;
  bool has_opaque_path() const noexcept { return opaque_path_.has_value(); }
  const std::optional<std::string>& query() const noexcept { return query_; }
  const std::optional<std::string>& fragment() const noexcept { return fragment_; }
  bool is_special() const noexcept;

  // The same URL with its path made empty (a lone "/" for special schemes)
  // and without query and fragment: the origin-only base against which a
  // release manifest's relative package URLs resolve.
  Url with_empty_path() const;
  // The same URL with user name and password, when there are any, replaced
  // by "***": the form in which a URL is logged.
  std::string redacted_href() const;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class Parser;
  void serialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;            // segments, when the path is not opaque
  std::optional<std::string> opaque_path_;   // the path of a URL that cannot be a base
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80,
// "wss" 443, "ftp" 21); none for "file" and every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;
bool is_special_scheme(std::string_view scheme) noexcept;

}  // namespace tavro::url
