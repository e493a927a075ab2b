// Base64 with the standard alphabet of RFC 4648 ("A"-"Z", "a"-"z", "0"-"9",
// "+", "/"), "=" padding to a multiple of four characters and no line
// breaks: n bytes give 4 * ceil(n / 3) characters.
//
// Guaranteed: the output holds only those 65 characters. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavro::base {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace tavro::base
