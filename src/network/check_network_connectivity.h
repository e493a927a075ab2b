#pragma once

#include <chrono>
#include <exception>
#include <expected>
#include <functional>

#include "network/connectivity_types.h"

namespace tavro::network {

// Where a check reads the wall-clock time; tests pass their own.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The clock a check reads unless it is given another.
inline std::chrono::system_clock::time_point system_wall_clock() { return std::chrono::system_clock::now(); }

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
// when the outcome is settled. Never fails; writes no log line.
//
// Thread rule: blocks the calling thread for the whole check, so it must not
// run on a thread of a shared pool, where it would keep other work waiting
// for up to one time-out; `start_network_connectivity_check` gives it a
// thread of its own. Calls are independent and may run concurrently.
NetworkConnectivityResult check_network_connectivity(
    const NetworkConnectivityInput& input,
    const WallClock& clock = system_wall_clock);

// How a started check ended: its result, or the exception that ended the
// check itself instead (memory exhausted, say).
using ConnectivityCheckEnd = std::expected<NetworkConnectivityResult, std::exception_ptr>;
using ConnectivityCheckDone = std::function<void(ConnectivityCheckEnd)>;

// Runs `check_network_connectivity` on a new thread of its own and returns
// at once, without waiting for any probe.
//
// Guaranteed: `done` is called exactly once, on the check's thread, when the
// check has ended; the thread owns the input, the clock and `done`, and ends
// right after `done` returns. Throws std::system_error when no thread can be
// started; then nothing is probed and `done` is never called.
// Not guaranteed: that the check's thread has ended when the process exits.
// Thread rule: any thread; `done` must not throw.
void start_network_connectivity_check(
    NetworkConnectivityInput input, ConnectivityCheckDone done,
    WallClock clock = system_wall_clock);

}  // namespace tavro::network
