/*
 * Runs real probes against loopback servers and checks the label, the error text and the timing of
 * their outcomes. Each test goes through probe_tcp(), which starts a single probe in a fresh
 * ProbeSet and waits for it to finish. A table covers the hosts and ports that must be rejected
 * before the network is touched.
 */
#include "network/tcp_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/loopback_servers.h"

namespace tavro::network {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The result is wrapped twice: the optional tells whether a probe finished, the expected inside it
// whether the task ended normally. The second next_finished() must be empty, so one probe yields
// exactly one end.
ConnectivityProbeOutcome probe_tcp(std::string host, std::uint16_t port,
                                   std::chrono::milliseconds timeout = 2000ms) {
  ProbeSet set;
  connectivity_probe_tcp(set, std::move(host), port, "the label", timeout);
  auto end = set.next_finished();
  EXPECT_TRUE(end.has_value());
  EXPECT_TRUE(end->has_value());
  EXPECT_FALSE(set.next_finished().has_value());
  return **end;
}

TEST(TcpProbeTest, AListeningPortSucceedsAndIsLeftAtOnce) {
  fakes::LoopbackTcpListener listener;
  const auto outcome = probe_tcp("127.0.0.1", listener.port());
  EXPECT_EQ(outcome.label, "the label");
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_TRUE(listener.wait_for_connections(1, 2s));
}

// Tab, spaces and a no-break space surround the address, which would not parse as an IP literal
// with them.
TEST(TcpProbeTest, TheHostIsTrimmedForTheConnection) {
  fakes::LoopbackTcpListener listener;
  EXPECT_EQ(probe_tcp(" \t127.0.0.1\u00A0 ", listener.port()).error, std::nullopt);
}

TEST(TcpProbeTest, AHostNameIsLookedUpAndItsAddressesTried) {
  // "localhost" may stand for ::1 before 127.0.0.1; the listener only takes
  // the latter, so a refused first address must not end the probe.
  fakes::LoopbackTcpListener listener;
  EXPECT_EQ(probe_tcp("localhost", listener.port()).error, std::nullopt);
}

TEST(TcpProbeTest, AClosedPortFailsWithTheSystemsText) {
  // The text is the operating system's own message for the refused connection, so it depends on
  // the platform.
  EXPECT_EQ(probe_tcp("127.0.0.1", fakes::closed_loopback_port()).error, "Connection refused");
}

TEST(TcpProbeTest, APortThatNeverAnswersTimesOutAfterTheProbeTimeout) {
  fakes::LoopbackBlackHole black_hole;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_tcp("127.0.0.1", black_hole.port(), 150ms).error, "timeout");
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 150ms);
  // Staying under 2s also shows that the 150ms was used and not the helper's default of 2000ms.
  EXPECT_LT(took, 2s);
}

struct RejectedCase {
  std::string host;
  std::uint16_t port;
  std::string error;
};

class TcpProbeRejectTest : public testing::TestWithParam<RejectedCase> {};

TEST_P(TcpProbeRejectTest, FailsBeforeAnyNetworkUse) {
  EXPECT_EQ(probe_tcp(GetParam().host, GetParam().port).error, GetParam().error);
}

// The NUL case needs the `s` suffix: it keeps all 15 characters, whereas a plain literal would be
// cut at the NUL and leave the valid address 127.0.0.1. The blank host with port 0 has both faults
// and pins which one is reported.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, TcpProbeRejectTest,
    testing::Values(RejectedCase{"", 443, "empty host"}, RejectedCase{"   ", 443, "empty host"},
                    RejectedCase{"\u3000", 443, "empty host"},
                    RejectedCase{"127.0.0.1", 0, "invalid port"},
                    // the host is tested before the port
                    RejectedCase{"  ", 0, "empty host"},
                    RejectedCase{"127.0.0.1\0.evil"s, 80,
                                 "host contains a NUL character"}));

}  // namespace
}  // namespace tavro::network
