#pragma once

#include <string_view>

namespace tavro::network {

// True for the code points that carry the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` (UTF-8) without the White_Space code points at either end. Bytes
// that do not form valid UTF-8 count as non-space, so nothing past them is
// cut. The result views into `text`.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace tavro::network
