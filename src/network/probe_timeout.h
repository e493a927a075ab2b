#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavro::network {

inline constexpr std::chrono::milliseconds default_probe_timeout{900};
inline constexpr std::chrono::milliseconds min_probe_timeout{100};
inline constexpr std::chrono::milliseconds max_probe_timeout{5000};

// The time-out every probe of one check gets: the default when none is
// requested, otherwise the request clamped into [min, max]. Never fails.
std::chrono::milliseconds probe_timeout(std::optional<std::uint64_t> requested_ms);

}  // namespace tavro::network
