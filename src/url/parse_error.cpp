/*
 * Maps each ParseError value to a constant English message through one switch, without allocating,
 * so the returned view stays valid for the whole run.
 */
#include "url/parse_error.h"

namespace tavro::url {

std::string_view parse_error_text(ParseError error) noexcept {
  switch (error) {
    case ParseError::empty_host: return "empty host";
    case ParseError::invalid_international_domain: return "invalid international domain name";
    case ParseError::invalid_port: return "invalid port number";
    case ParseError::invalid_ipv4_address: return "invalid IPv4 address";
    case ParseError::invalid_ipv6_address: return "invalid IPv6 address";
    case ParseError::invalid_domain_character: return "invalid domain character";
    case ParseError::relative_url_without_base: return "relative URL without a base";
    case ParseError::relative_url_with_opaque_base: return "relative URL with a cannot-be-a-base base";
    case ParseError::set_host_on_opaque_path: return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case ParseError::overflow: return "URLs more than 4 GB are not supported";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an integer; the
  // caller then gets an empty text.
  return "";
}

}  // namespace tavro::url
