// The text of a system error inside an error text: the system's message for
// the error number followed by the number, "Address already in use (os error
// 98)", the one form every error text of this program gives an errno in.
//
// Guaranteed: never fails; an unknown number gives the C library's "Unknown
// error N" message. Thread-safe (strerror_r).
#pragma once

#include <string>

namespace tavro::base {

std::string os_error_text(int error_number);

// os_error_text(errno) as it is at the call.
std::string last_os_error_text();

}  // namespace tavro::base
