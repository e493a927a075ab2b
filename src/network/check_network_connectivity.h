#pragma once

#include <chrono>
#include <functional>

#include "network/connectivity_types.h"

namespace tavro::network {

// Where a check reads the wall-clock time; tests pass their own.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The body of "check_network_connectivity". Starts at once one HTTP probe
// for each of the first 8 URLs and one TCP probe for each of the first 8
// endpoints, all with the same per-probe time-out (900 ms when none is
// asked, otherwise the request clamped to 100..5000 ms), and returns as soon
// as one succeeds: online, with that probe's label, and every other probe
// stopped rather than waited for. When none succeeds it returns offline once
// the last probe has ended (so after at most about one time-out), with the
// failures joined by "; " in the order they happened, or "no connectivity
// probes provided" when nothing was probed. `attempted` lists every started
// probe, HTTP first, in input order. `checked_at` is read from `clock` once,
// when the outcome is settled. Never fails; writes no log line. Blocks the
// calling thread for the duration of the check; calls are independent and
// may run concurrently.
NetworkConnectivityResult check_network_connectivity(
    const NetworkConnectivityInput& input,
    const WallClock& clock = [] { return std::chrono::system_clock::now(); });

}  // namespace tavro::network
