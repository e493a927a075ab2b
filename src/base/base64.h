// Base64 of RFC 4648: the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/"), "=" padding to a multiple of four characters and no line breaks, the
// form JSON carries bytes in. Encoding goes through OpenSSL's EVP_EncodeBlock.
//
// Guaranteed: base64_decode(base64_encode(b)) == b. Decoding takes only the
// padded standard form (length a multiple of 4, no white space) and fails
// on anything else, naming the offending position. The canonical decoder
// takes exactly what base64_encode writes: no bits set beyond the last
// byte, and says which rule failed. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::base {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

// Why a text is not canonical base64.
struct Base64Error {
  enum class Kind {
    invalid_symbol,       // a byte outside the alphabet, or "=" with a symbol after it: `byte` at `offset`
    invalid_length,       // a symbol count that no byte count encodes: `length`
    invalid_last_symbol,  // the last symbol carries bits beyond the last byte: `byte` at `offset`
    invalid_padding,      // more or fewer "=" than the symbols need
  };
  Kind kind;
  std::size_t offset = 0;
  std::uint8_t byte = 0;
  std::size_t length = 0;

  // "Invalid symbol 45, offset 2.", "Invalid input length: 5", "Invalid last
  // symbol 104, offset 1.", "Invalid padding".
  std::string text() const;
  friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

// The text as base64 in exactly the form base64_encode writes. The rules
// are judged in this order: symbols (first bad byte), the symbol count, the
// padding, the last symbol's spare bits.
std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode_canonical(std::string_view text);

}  // namespace tavro::base
