/*
 * Draws bytes from the kernel until the buffer is full, or aborts the process; random_key writes
 * 16 such bytes as hex.
 */
#include "shell/random_bytes.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/hex.h"

namespace shell {

void fill_random(std::span<std::uint8_t> bytes, std::string_view what) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    // May give fewer bytes than asked, so `got` marks where the next draw continues.
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A string_view need not end in a null, hence the explicit length.
      std::fprintf(stderr, "karvo: no random bytes for %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                   std::strerror(errno));
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
}

std::string random_key(std::string_view what) {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes, what);
  return tavro::base::lower_hex(bytes);
}

}  // namespace shell
