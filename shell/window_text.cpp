/*
 * The length is counted in bytes, not characters, and the bound is inclusive: 65536 bytes pass,
 * 65537 fail.
 */
#include "shell/window_text.h"

#include <fmt/format.h>

namespace shell {

std::expected<void, std::string> check_window_text(std::string_view what, std::string_view text) {
  if (text.size() <= kLongestWindowText) return {};
  return std::unexpected(fmt::format("{} of {} bytes is longer than {}", what, text.size(), kLongestWindowText));
}

}  // namespace shell
