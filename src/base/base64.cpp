#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace tavro::base {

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

}  // namespace tavro::base
