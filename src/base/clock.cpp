#include "base/clock.h"

namespace tavro::base {

std::uint64_t unix_millis_at(std::chrono::system_clock::time_point t) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  if (since_epoch.count() < 0) return 0;
  // duration_cast truncates toward zero, which for a non-negative count is the
  // truncation we want.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::uint64_t now_unix_millis() { return unix_millis_at(std::chrono::system_clock::now()); }

}  // namespace tavro::base
