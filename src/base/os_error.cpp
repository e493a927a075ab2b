#include "base/os_error.h"

#include <cstring>

#include <fmt/format.h>

namespace tavro::base {
namespace {

// strerror_r has two forms; the GNU one returns the text, the XSI one fills
// the buffer. Both are handled so the build does not depend on the feature
// macros in force.
[[maybe_unused]] const char* message_of(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* message = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
  return fmt::format("{} (os error {})", message, code);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

}  // namespace tavro::base
