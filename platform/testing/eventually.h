// Test helper: waiting on a condition instead of a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace tavro::platform::testing {

// Looks at `done` every millisecond until it holds (true) or `limit` has
// passed (false).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace tavro::platform::testing
