#include "base/os_error.h"

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <string_view>

#include <fmt/format.h>

namespace tavro::base {

std::string os_error_message(int error_number) {
  // Made once and never changed; strerror_l reads it from any thread.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale != static_cast<locale_t>(nullptr)) return strerror_l(error_number, c_locale);
  char buffer[256];
  // The GNU strerror_r returns the message, in `buffer` or in static storage.
  return strerror_r(error_number, buffer, sizeof buffer);
}

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", os_error_message(error_number), error_number);
}

std::string last_os_error_text() { return os_error_text(errno); }

std::string os_error_text(const std::error_code& error) {
  // Asio reports errno values under a category object of its own.
  const std::string_view category = error.category().name();
  if (category == "system" || category == "generic" || category == "asio.system") return os_error_text(error.value());
  return error.message();
}

}  // namespace tavro::base
