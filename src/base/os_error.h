// The text of a system error inside an error text: the system's message for
// the error number followed by the number, "Address already in use (os error
// 98)", the one form every error text of this program gives an errno in.
// The message is the C locale's, in English whatever locale the program runs
// under, as every other error text of the program is, so that the pages and
// the logs read one language.
//
// Guaranteed: never fails; an unknown number gives the C library's "Unknown
// error N" message. Thread-safe (strerror_l).
#pragma once

#include <string>
#include <system_error>

namespace tavro::base {

std::string os_error_text(int error_number);

// The message alone, without the number: "No space left on device".
std::string os_error_message(int error_number);

// os_error_text(errno) as it is at the call.
std::string last_os_error_text();

// An error code of the system's numbers (the system or generic category, or
// Asio's system category) in the same form; any other code as its category's
// message.
std::string os_error_text(const std::error_code& error);

}  // namespace tavro::base
