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

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point from,
                                                     std::chrono::steady_clock::duration after) {
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = TimePoint::duration;
  // Each bound is formed on the side where it cannot overflow itself.
  const Duration since = from.time_since_epoch();
  if (after > Duration::zero() && since > Duration::max() - after) return TimePoint::max();
  if (after < Duration::zero() && since < Duration::min() - after) return TimePoint::min();
  return from + after;
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::duration after) {
  return deadline_after(std::chrono::steady_clock::now(), after);
}

}  // namespace tavro::base
