// The shared clock of the records and events: Unix epoch milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavro::base {

// Whole milliseconds from 1970-01-01T00:00:00 UTC to `t`, sub-millisecond
// parts dropped; 0 for any time before 1970 (never negative or wrapped).
std::uint64_t unix_millis_at(std::chrono::system_clock::time_point t);

// unix_millis_at(the wall clock now). Reads the clock anew on each call, takes
// no lock, safe on any thread.
std::uint64_t now_unix_millis();

// `from` + `after` on the steady clock, saturating at the clock's first and
// last time points: a time-out of centuries is a deadline that never comes,
// not a sum that wraps into the past. Pure, any thread.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point from,
                                                     std::chrono::steady_clock::duration after);

// deadline_after(the steady clock now, `after`).
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::duration after);

}  // namespace tavro::base
