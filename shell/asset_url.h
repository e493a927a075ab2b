// The URL prefix under which the shell's local-file scheme ("asset") serves
// files of the computer to the pages: the prefix followed by the file's
// path, percent-encoded whole as encodeURIComponent does ("/" included).
// The scheme's handler and every builder of such URLs use this one constant.
#pragma once

#include <string_view>

namespace shell {

inline constexpr std::string_view kAssetUrlPrefix = "asset://localhost/";

}  // namespace shell
