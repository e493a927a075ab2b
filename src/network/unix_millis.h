#pragma once

#include <chrono>
#include <functional>

#include "network/connectivity_types.h"

namespace tavro::network {

// Where a check reads the wall-clock time; tests pass their own.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Milliseconds since the Unix epoch at `at`, rounded down; 0 for any time
// before 1970.
UnixMillis unix_millis_at(std::chrono::system_clock::time_point at);

}  // namespace tavro::network
