// URLs as the WHATWG URL Standard parses and serialises them: the basic URL
// parser without a base URL (an input without a scheme is no URL), its host
// parser (domains through UTS #46 with the standard's options, IPv4 in
// every number form, IPv6, opaque hosts of other schemes) and its
// serialiser.
//
// Guaranteed: parse_url accepts exactly the absolute URLs that the standard
// accepts without a base; href() is their serialisation, and parsing href()
// again gives the same href(). Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::url {

struct Url {
  std::string scheme;  // lower case, without ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; none for a URL without authority
  std::optional<std::uint16_t> port;
  // An opaque path ("mailto:a@b") is one text; other paths are segments.
  std::optional<std::string> opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string href() const;
};

// The URL of `input`, or the reason it is none ("invalid URL: ..." and the
// first failure of the standard's parser).
std::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace tavro::url
