#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::network {

// "http:" followed by the URL exactly as given (not trimmed, any scheme).
std::string http_probe_label(std::string_view url);

// The host without Unicode white space at its ends, ":" and the port in
// decimal. A blank host gives ":" and the port.
std::string tcp_probe_label(std::string_view host, std::uint16_t port);

}  // namespace tavro::network
