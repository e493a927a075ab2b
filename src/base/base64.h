// Base64 of RFC 4648: the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/"), "=" padding to a multiple of four characters and no line breaks, the
// form JSON carries bytes in. Encoding goes through OpenSSL's EVP_EncodeBlock.
//
// Guaranteed: base64_decode(base64_encode(b)) == b. Decoding takes only the
// padded standard form (length a multiple of 4, no white space) and fails
// on anything else, naming the offending position. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::base {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace tavro::base
