/*
 * Builds the name of a sign-in attempt from a process id and a clock reading, both passed in so
 * that fixed values can be tested.
 */
#include "sign_in/oauth_request_id.h"

#include <unistd.h>

#include "json/number.h"

namespace tavro::sign_in {

std::string oauth_request_id(std::uint32_t process_id, const std::timespec& wall_clock) {
  unsigned __int128 nanoseconds = 0;
  if (wall_clock.tv_sec >= 0) {
    // Integer division drops the last two digits: 123'456'789 becomes 1'234'567, then 123'456'700.
    const auto whole_100ns = static_cast<unsigned __int128>(wall_clock.tv_nsec / 100) * 100;
    nanoseconds = static_cast<unsigned __int128>(wall_clock.tv_sec) * 1'000'000'000u + whole_100ns;
  }
  std::string id = "google-oauth-" + std::to_string(process_id) + "-";
  json::append_decimal(id, nanoseconds);
  return id;
}

std::string new_oauth_request_id() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return oauth_request_id(static_cast<std::uint32_t>(getpid()), now);
}

}  // namespace tavro::sign_in
