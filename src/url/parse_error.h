// Why a text is not a URL: the reasons the URL parser gives, one fixed line
// each. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavro::url {

enum class ParseError : std::uint8_t {
  empty_host,                      // "empty host"
  invalid_international_domain,    // "invalid international domain name"
  invalid_port,                    // "invalid port number"
  invalid_ipv4_address,            // "invalid IPv4 address"
  invalid_ipv6_address,            // "invalid IPv6 address"
  invalid_domain_character,        // "invalid domain character"
  relative_url_without_base,       // "relative URL without a base"
  relative_url_with_opaque_base,   // "relative URL with a cannot-be-a-base base"
  set_host_on_opaque_path,         // "a cannot-be-a-base URL doesn’t have a host to set"
  overflow,                        // "URLs more than 4 GB are not supported"
};

// The reason's text (the apostrophe of "doesn’t" is U+2019).
std::string_view parse_error_text(ParseError error) noexcept;

}  // namespace tavro::url
