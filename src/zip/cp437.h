// Code page 437, the encoding of ZIP entry names that do not carry the UTF-8
// flag (APPNOTE appendix D).
#pragma once

#include <string>
#include <string_view>

namespace tavro::zip {

// The bytes read as code page 437, written as UTF-8. ASCII stays as it is.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace tavro::zip
