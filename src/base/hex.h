// Hexadecimal text of bytes, the one rule for digests, ids and test dumps.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::base {

// Two lower-case hex digits per byte.
std::string lower_hex(std::span<const std::uint8_t> bytes);
std::string lower_hex(std::string_view bytes);

// The value of one hex digit of either case, or -1.
int hex_digit_value(char c);

// The bytes of an even-length run of hex digits of either case; none for
// an odd length or any other character.
std::optional<std::string> decode_hex(std::string_view digits);

}  // namespace tavro::base
