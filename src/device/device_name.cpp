/*
 * Reads the host name, decodes it and then trims it, so that the trimming works on valid UTF-8.
 */
#include "device/device_name.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/os_error.h"
#include "base/utf8.h"
#include "base/white_space.h"

namespace tavro::device {

std::expected<std::string, std::string> get_device_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The size leaves out the last byte of the zeroed buffer, so the name stays terminated even when
  // it is cut off.
  if (gethostname(name, sizeof name - 1) != 0) {
    return std::unexpected("get_device_name: failed to run hostname: " + base::os_error_text(errno));
  }
  const std::string decoded = base::utf8_lossy(std::string_view(name, strnlen(name, sizeof name)));
  const std::string_view trimmed = base::trim_unicode_white_space(decoded);
  if (trimmed.empty()) return std::unexpected(std::string("get_device_name: hostname returned empty string"));
  return std::string(trimmed);
}

}  // namespace tavro::device
