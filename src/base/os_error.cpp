#include "base/os_error.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace tavro::base {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the message, in `buffer` or in static storage.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string last_os_error_text() { return os_error_text(errno); }

std::string os_error_text(const std::error_code& error) {
  // Asio reports errno values under a category object of its own.
  const std::string_view category = error.category().name();
  if (category == "system" || category == "generic" || category == "asio.system") return os_error_text(error.value());
  return error.message();
}

}  // namespace tavro::base
