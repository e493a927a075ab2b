#pragma once
#include <string_view>

namespace tavro::vantor_sys {

// True when the UTF-8 text holds nothing but Unicode white space (or is
// empty). Bytes that are not valid UTF-8 count as text.
bool is_blank_text(std::string_view text);

}  // namespace tavro::vantor_sys
