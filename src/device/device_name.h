// The device name of "get_device_name": the host name, as `hostname` prints
// it (gethostname), decoded as UTF-8 with each invalid sequence as U+FFFD,
// trimmed.
//
// Any thread; nothing cached. No child process runs.
#pragma once

#include <expected>
#include <string>

namespace tavro::device {

// Fails with "get_device_name: failed to run hostname: <os error>" when the
// system gives no name, "get_device_name: hostname returned empty string"
// when it trims to nothing.
std::expected<std::string, std::string> get_device_name();

}  // namespace tavro::device
