// Operating-system errors inside error texts: the system's message for the
// error followed by " (os error <code>)", as "No such file or directory (os
// error 2)". The one writer of that form; every module that puts an errno or
// a std::error_code into a page-visible text uses it.
//
// Guaranteed: the message is the C library's text for the code in the "C"
// locale's wording (strerror_r, not the user's locale). Any thread.
#pragma once

#include <string>
#include <system_error>

namespace tavro::base {

// "<message> (os error <code>)" for an errno value.
std::string os_error_text(int code);

// The same for an error of the system category; any other category gives
// its own message alone, having no system code.
std::string os_error_text(const std::error_code& error);

}  // namespace tavro::base
