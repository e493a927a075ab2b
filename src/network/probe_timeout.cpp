#include "network/probe_timeout.h"

#include <algorithm>

namespace tavro::network {

std::chrono::milliseconds probe_timeout(std::optional<std::uint64_t> requested_ms) {
  if (!requested_ms) return default_probe_timeout;
  // Clamp as unsigned before converting: a huge request must not wrap into
  // the signed representation of milliseconds.
  const auto clamped = std::clamp<std::uint64_t>(*requested_ms, min_probe_timeout.count(),
                                                 max_probe_timeout.count());
  return std::chrono::milliseconds{static_cast<std::chrono::milliseconds::rep>(clamped)};
}

}  // namespace tavro::network
