/*
 * Checks that probe_timeout() gives the default without a request and otherwise keeps the request
 * within its limits, using one table of requests and expected milliseconds.
 */
#include "network/probe_timeout.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavro::network {
namespace {

struct TimeoutCase {
  // No request and a request of 0 differ: nullopt gives 900, 0 is raised to 100.
  std::optional<std::uint64_t> requested_ms;
  std::int64_t expected_ms;
};

class ProbeTimeoutTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(ProbeTimeoutTest, ClampsTheRequest) {
  EXPECT_EQ(probe_timeout(GetParam().requested_ms).count(), GetParam().expected_ms);
}

// Both limits are tested one below, at and one above. The largest uint64 would read as -1 if it
// became signed before the clamp, and would then give 100 instead of 5000.
INSTANTIATE_TEST_SUITE_P(
    Requests, ProbeTimeoutTest,
    testing::Values(TimeoutCase{std::nullopt, 900}, TimeoutCase{0, 100}, TimeoutCase{99, 100},
                    TimeoutCase{100, 100}, TimeoutCase{101, 101}, TimeoutCase{4999, 4999},
                    TimeoutCase{5000, 5000}, TimeoutCase{5001, 5000}, TimeoutCase{60000, 5000},
                    TimeoutCase{std::numeric_limits<std::uint64_t>::max(), 5000}));

}  // namespace
}  // namespace tavro::network
