// The name of one sign-in attempt: "google-oauth-", the process id, "-" and
// the wall-clock time in nanoseconds since 1970 counted in whole 100 ns, so
// that its last two digits are 0 (0 when the clock reads before 1970).
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tavro::sign_in {

std::string oauth_request_id(std::uint32_t process_id, const std::timespec& wall_clock);

// The same for this process (getpid) and the clock now
// (clock_gettime(CLOCK_REALTIME), read once).
std::string new_oauth_request_id();

}  // namespace tavro::sign_in
