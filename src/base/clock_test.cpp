/*
 * Checks the cut of wall-clock times to whole Unix milliseconds and the saturating sum behind
 * steady-clock deadlines. The overloads that take explicit time points are tested with exact
 * tables; those that read a clock are bracketed between two readings of it. The tables add
 * nanosecond offsets to time points, so they compile only where the clocks tick in nanoseconds or
 * finer.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

using namespace std::chrono;

TEST(UnixMillis, KnownInstants) {
  // A negative count cast to unsigned would become a huge number, so the times before 1970 must
  // give 0. The 200-year case stays within the roughly 292 years that 64-bit nanoseconds can
  // reach.
  const system_clock::time_point epoch{};
  struct Case {
    const char* what;
    system_clock::time_point at;
    std::uint64_t millis;
  } cases[] = {
      {"1970-01-01T00:00:00.000", epoch, 0},
      {"0.9999 ms after 1970", epoch + nanoseconds(999'900), 0},
      {"1 ms after 1970", epoch + milliseconds(1), 1},
      {"1 ns before 1970", epoch - nanoseconds(1), 0},
      {"1969-12-31", epoch - hours(24), 0},
      {"far before 1970", epoch - hours(24 * 365 * 200), 0},
      {"2001-09-09T01:46:40.5", epoch + seconds(1'000'000'000) + milliseconds(500), 1'000'000'000'500},
      {"2001-09-09T01:46:40.5009", epoch + seconds(1'000'000'000) + microseconds(500'900), 1'000'000'000'500},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_millis_at(c.at), c.millis) << c.what;
}

// The order holds only if the system clock is not set back between the readings.
TEST(UnixMillis, NowReadsTheWallClock) {
  const auto before = unix_millis_at(system_clock::now());
  const auto now = now_unix_millis();
  const auto after = unix_millis_at(system_clock::now());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_GT(now, 1'700'000'000'000u);  // this code was written after late 2023
}

TEST(Deadline, SaturatesAtTheEndsOfTheSteadyClock) {
  using TimePoint = steady_clock::time_point;
  // Starting 24 hours after the clock's epoch leaves room on one side only: adding the longest
  // duration saturates, while adding the most negative one is still exact. From the first time
  // point, the longest duration ends at -1 ns, because min and max differ in size by one.
  const TimePoint start = TimePoint() + hours(24);
  struct Case {
    const char* what;
    TimePoint from;
    steady_clock::duration after;
    TimePoint deadline;
  } cases[] = {
      {"zero", start, nanoseconds(0), start},
      {"one second", start, seconds(1), start + seconds(1)},
      {"one second back", start, -seconds(1), start - seconds(1)},
      {"the longest duration", start, steady_clock::duration::max(), TimePoint::max()},
      {"the most negative duration", start, steady_clock::duration::min(), start + steady_clock::duration::min()},
      {"the most negative duration from before the epoch", TimePoint() - hours(24), steady_clock::duration::min(),
       TimePoint::min()},
      {"just to the last time point", start, TimePoint::max() - start, TimePoint::max()},
      {"one past the last time point", start + nanoseconds(1), TimePoint::max() - start, TimePoint::max()},
      {"from the last time point", TimePoint::max(), seconds(1), TimePoint::max()},
      {"from the first time point", TimePoint::min(), -seconds(1), TimePoint::min()},
      {"forwards from the first time point", TimePoint::min(), steady_clock::duration::max(), TimePoint() - nanoseconds(1)},
      {"backwards from the last time point", TimePoint::max(), steady_clock::duration::min(), TimePoint() - nanoseconds(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(deadline_after(c.from, c.after), c.deadline) << c.what;
}

TEST(Deadline, FromNowReadsTheSteadyClock) {
  const auto before = steady_clock::now();
  const auto deadline = deadline_after(seconds(5));
  EXPECT_GE(deadline, before + seconds(5));
  EXPECT_LE(deadline, steady_clock::now() + seconds(5));
  // Saturates because the steady clock already reads past its epoch.
  EXPECT_EQ(deadline_after(steady_clock::duration::max()), steady_clock::time_point::max());
}

}  // namespace
}  // namespace tavro::base
