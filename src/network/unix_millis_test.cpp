/*
 * Checks the conversion to Unix milliseconds for times at, after and before the epoch, written as
 * nanosecond counts.
 */
#include "network/unix_millis.h"

#include <gtest/gtest.h>

namespace tavro::network {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

struct MillisCase {
  std::int64_t nanoseconds_since_epoch;
  std::uint64_t expected;
};

class UnixMillisTest : public testing::TestWithParam<MillisCase> {};

TEST_P(UnixMillisTest, RoundsDownAndStopsAtTheEpoch) {
  // The cast is needed because the tick of system_clock differs between standard libraries and may
  // be coarser than a nanosecond.
  const system_clock::time_point at{
      std::chrono::duration_cast<system_clock::duration>(nanoseconds{GetParam().nanoseconds_since_epoch})};
  EXPECT_EQ(unix_millis_at(at), static_cast<UnixMillis>(GetParam().expected));
}

// 1'999'999'999 ns is 1999.999999 ms and must give 1999, not 2000. Times before the epoch give 0,
// be it by one nanosecond or by a whole day.
INSTANTIATE_TEST_SUITE_P(Times, UnixMillisTest,
                         testing::Values(MillisCase{0, 0}, MillisCase{999'999, 0},
                                         MillisCase{1'000'000, 1}, MillisCase{1'999'999'999, 1999},
                                         MillisCase{1'700'000'000'123'456'789, 1'700'000'000'123},
                                         MillisCase{-1, 0}, MillisCase{-86'400'000'000'000, 0}));

}  // namespace
}  // namespace tavro::network
