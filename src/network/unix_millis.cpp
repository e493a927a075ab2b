#include "network/unix_millis.h"

namespace tavro::network {

UnixMillis unix_millis_at(std::chrono::system_clock::time_point at) {
  const auto since_epoch = at.time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  // Truncation equals rounding down here: the duration is not negative.
  return static_cast<UnixMillis>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace tavro::network
