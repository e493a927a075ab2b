/*
 * Feeds hand-made ends to the tally, without network or threads, and checks the returned labels
 * and the exact summary text. Three small helpers build the kinds of end it tells apart: a failed
 * probe, a successful one and a task that broke off.
 */
#include "network/connectivity_tally.h"

#include <gtest/gtest.h>

namespace tavro::network {
namespace {

ProbeTaskEnd failed(std::string label, std::string error) {
  return ConnectivityProbeOutcome{std::move(label), std::move(error)};
}
ProbeTaskEnd succeeded(std::string label) {
  return ConnectivityProbeOutcome{std::move(label), std::nullopt};
}
ProbeTaskEnd task_failed(std::string how) { return std::unexpected(std::move(how)); }

TEST(ConnectivityTallyTest, WithoutAnyEndTheSummarySaysNothingWasProbed) {
  EXPECT_EQ(ConnectivityTally{}.failure_summary(), "no connectivity probes provided");
}

TEST(ConnectivityTallyTest, JoinsFailuresInTheOrderRecorded) {
  ConnectivityTally tally;
  EXPECT_EQ(tally.record(failed("b:2", "timeout")), std::nullopt);
  // The abnormal end sits between two ordinary failures to show that it keeps its place in the
  // order.
  EXPECT_EQ(tally.record(task_failed("task ended by an exception: boom")), std::nullopt);
  EXPECT_EQ(tally.record(failed(":443", "empty host")), std::nullopt);
  EXPECT_EQ(tally.failure_summary(),
            "b:2: timeout; probe task failed: task ended by an exception: boom; :443: empty host");
}

TEST(ConnectivityTallyTest, ASuccessNamesItsLabel) {
  ConnectivityTally tally;
  // An earlier failure must not keep a later success from being reported.
  tally.record(failed("a:1", "Connection refused"));
  EXPECT_EQ(tally.record(succeeded("http:http://127.0.0.1/")), "http:http://127.0.0.1/");
}

}  // namespace
}  // namespace tavro::network
