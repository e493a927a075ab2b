// Random bytes from the kernel (getrandom), for what a page or another
// process must not guess: window bridge keys, resource ids, the media
// server's secret.
//
// Guaranteed: the bytes come from the kernel's generator after it was
// seeded; an interrupted draw is drawn again. A kernel that cannot give any
// ends the process (naming `what` on standard error): nothing here may go on
// with a guessable value.
// Thread rule: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell {

void fill_random(std::span<std::uint8_t> bytes, std::string_view what);

// 128 random bits as 32 lower-case hex digits.
std::string random_key(std::string_view what);

}  // namespace shell
