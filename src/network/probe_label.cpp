/*
 * Builds the text labels that name HTTP and TCP probes, escaping and shortening the caller's text.
 */
#include "network/probe_label.h"

#include <array>
#include <charconv>

#include "base/debug_text.h"
#include "base/white_space.h"

namespace tavro::network {

std::string http_probe_label(std::string_view url) {
  std::string label = "http:";
  label += base::shown_text(url);
  return label;
}

std::string tcp_probe_label(std::string_view host, std::uint16_t port) {
  // A 16-bit port has at most five digits (65535), so the conversion cannot run out of room.
  std::array<char, 8> digits{};
  const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), port);
  // Trimming comes first, so white space at the ends does not count towards the length limit.
  std::string label = base::shown_text(base::trim_unicode_white_space(host));
  label += ':';
  label.append(digits.data(), converted.ptr);
  return label;
}

}  // namespace tavro::network
