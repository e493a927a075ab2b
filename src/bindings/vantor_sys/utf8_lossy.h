#pragma once
#include <string>
#include <string_view>

namespace tavro::vantor_sys {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD (one per
// maximal invalid prefix, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tavro::vantor_sys
