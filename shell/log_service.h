// The log service: attaches the application logger's three destinations, in
// this order: a file in the application's log folder ("<product>.log"),
// standard output, and the pages (event "log://log" {level, message}).
// Records of every level reach all three. Pages write records of their own
// through "plugin:log|log" {level 1 (trace) to 5 (error), message, file?,
// line?}, under the target "webview".
#pragma once

#include <memory>
#include <string_view>

#include "shell/builder.h"

namespace shell {

// The event the pages' destination sends each record as.
inline constexpr std::string_view kLogEvent = "log://log";

std::unique_ptr<Service> make_log_service();

}  // namespace shell
