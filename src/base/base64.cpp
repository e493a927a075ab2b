#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace tavro::base {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decode_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr auto kDecode = decode_table();

// The decoder behind both entry points; `spare_bits_allowed` admits a last
// symbol with bits set beyond the last byte.
std::expected<std::vector<std::uint8_t>, Base64Error> decode(std::string_view text, bool spare_bits_allowed) {
  using Kind = Base64Error::Kind;
  const std::size_t padding_at = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < padding_at; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (kDecode[byte] < 0) return std::unexpected(Base64Error{Kind::invalid_symbol, i, byte});
  }
  for (std::size_t i = padding_at; i < text.size(); ++i) {
    // Padding is the text's end: a symbol after it makes the "=" the fault.
    if (text[i] != '=') return std::unexpected(Base64Error{Kind::invalid_symbol, padding_at, '='});
  }
  const std::size_t symbols = padding_at;
  if (symbols % 4 == 1) return std::unexpected(Base64Error{Kind::invalid_length, 0, 0, symbols});
  const std::size_t padding_needed = (4 - symbols % 4) % 4;
  if (text.size() - symbols != padding_needed) return std::unexpected(Base64Error{Kind::invalid_padding});

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(text[i])]);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  if (held > 0 && bits != 0 && !spare_bits_allowed) {
    const std::size_t last = symbols - 1;
    return std::unexpected(Base64Error{Kind::invalid_last_symbol, last, static_cast<std::uint8_t>(text[last])});
  }
  return out;
}

}  // namespace

std::string Base64Error::text() const {
  switch (kind) {
    case Kind::invalid_symbol:
      return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::invalid_length: return "Invalid input length: " + std::to_string(length);
    case Kind::invalid_last_symbol:
      return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::invalid_padding: return "Invalid padding";
  }
  return "Invalid padding";
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  // EVP_EncodeBlock takes an int length: encode in whole groups of three
  // bytes below that bound, so that no padding appears mid-text.
  constexpr std::size_t chunk = std::size_t{3} << 28;
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        bytes.data() + at, static_cast<int>(n)));
  }
  // EVP_EncodeBlock writes a terminating NUL after its output; the string's
  // own terminator slot takes it.
  out.resize(written);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("base64 length " + std::to_string(text.size()) + " is not a multiple of 4");
  auto decoded = decode(text, true);
  if (decoded) return std::move(*decoded);
  // With whole groups of four, a wrong count or wrong padding shows as a
  // misplaced "=".
  const std::size_t at = decoded.error().kind == Base64Error::Kind::invalid_symbol
                             ? decoded.error().offset
                             : std::min(text.find('='), text.size());
  return std::unexpected("invalid base64 character at " + std::to_string(at));
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode_canonical(std::string_view text) {
  return decode(text, false);
}

}  // namespace tavro::base
