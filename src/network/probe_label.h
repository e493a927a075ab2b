#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::network {

// A label quotes a page's text in the reply twice (in "attempted" and in the
// failure summary), so the text is shown as base::shown_text shows it: a
// text of at most base::kQuotedValueLimit bytes without control characters
// stays as it is, a longer one is cut short with its length.

// "http:" followed by the URL as given (not trimmed, any scheme).
std::string http_probe_label(std::string_view url);

// The host without Unicode white space at its ends, ":" and the port in
// decimal. A blank host gives ":" and the port.
std::string tcp_probe_label(std::string_view host, std::uint16_t port);

}  // namespace tavro::network
