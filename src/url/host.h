// The host of a URL and the host parser of the URL Standard: IPv6 in
// brackets, IPv4 in every number form it admits (decimal, octal, hex, fewer
// than four parts), domains made ASCII by UTS #46 (idna.h), and the opaque
// hosts of schemes that are not special. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "url/parse_error.h"

namespace tavro::url {

struct Domain {
  std::string ascii;  // lower case, as domain-to-ASCII left it
  friend bool operator==(const Domain&, const Domain&) = default;
};
struct OpaqueHost {
  std::string text;  // percent-encoded; may be empty
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};
struct Ipv4 {
  std::uint32_t address = 0;
  friend bool operator==(const Ipv4&, const Ipv4&) = default;
};
struct Ipv6 {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const Ipv6&, const Ipv6&) = default;
};

using Host = std::variant<Domain, OpaqueHost, Ipv4, Ipv6>;

// The host's text in a URL: the domain or opaque text, dotted decimal, or
// the shortest IPv6 form in brackets.
std::string serialize_host(const Host& host);

// Parses the host text of a URL (UTF-8, percent-encoded or not). `opaque`
// for schemes that are not special. Reasons: invalid_ipv6_address,
// invalid_domain_character, invalid_international_domain, empty_host (a
// domain that maps to nothing), invalid_ipv4_address (a domain whose last
// label is a number but that is no IPv4 address).
std::expected<Host, ParseError> parse_host(std::string_view input, bool opaque);

}  // namespace tavro::url
