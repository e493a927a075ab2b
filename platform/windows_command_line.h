// The Windows rules for splitting a command line's arguments into items (as
// the C runtime of Windows programs reads them, the rules since 2008), for
// the text that an update installer is given: on Linux the installer runner
// receives the items one by one.
//
// Guaranteed: blanks and tabs outside double quotes separate items; 2n
// backslashes before a double quote give n backslashes and the quote opens
// or closes a quoted part; 2n+1 give n backslashes and a literal quote;
// backslashes before anything else stay as they are; inside a quoted part
// two double quotes give one literal quote and the part goes on. A quoted
// part may be empty, so '""' is one empty item. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// The items of `arguments` (the part of a command line after the program).
std::vector<std::string> split_windows_arguments(std::string_view arguments);

}  // namespace tavro::platform
