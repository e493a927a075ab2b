// Unicode white space: the one table of the White_Space property, trimming by
// it, and "blank" (a text that trims to nothing).
//
// Guaranteed: bytes that are not well-formed UTF-8 (an overlong space
// included) are never white space, so trimming stops at them and a text
// holding them is never blank. Pure functions, any thread.
#pragma once

#include <string_view>

namespace tavro::base {

// True for the code points that carry the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point) noexcept;

// `text` (UTF-8) without the White_Space code points at either end. The
// result views into `text`.
std::string_view trim_unicode_white_space(std::string_view text) noexcept;

// True when `text` is empty or holds nothing but White_Space code points.
inline bool is_blank_text(std::string_view text) noexcept { return trim_unicode_white_space(text).empty(); }

}  // namespace tavro::base
