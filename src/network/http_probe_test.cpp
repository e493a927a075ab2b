/*
 * Runs HTTP probes against loopback servers and checks how each one ends. Most tests go through
 * one helper that starts a single probe in a fresh set and waits for its outcome. The discard test
 * drives a set itself, because it has to destroy the set while the request is still pending.
 */
#include "network/http_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/loopback_servers.h"

namespace tavro::network {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

// Returns the single probe's outcome. The second `next_finished` must give none, which shows that
// one probe yields exactly one end.
ConnectivityProbeOutcome probe_http(std::string url, std::chrono::milliseconds timeout = 2000ms) {
  ProbeSet set;
  connectivity_probe_http(set, std::move(url), "the label", timeout);
  auto end = set.next_finished();
  EXPECT_TRUE(end.has_value());
  EXPECT_TRUE(end->has_value());
  EXPECT_FALSE(set.next_finished().has_value());
  return **end;
}

class HttpProbeStatusTest : public testing::TestWithParam<int> {};

// The request count also shows that the probe neither retries nor asks twice, even after a 500.
TEST_P(HttpProbeStatusTest, AnyAnswerIsSuccess) {
  fakes::LoopbackHttpServer server{GetParam()};
  const auto outcome = probe_http(server.url("/generate_204"));
  EXPECT_EQ(outcome.label, "the label");
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(server.requests_received(), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpProbeStatusTest, testing::Values(200, 404, 500));

// The client's text has to name the port, so that a reader can tell which endpoint refused.
TEST(HttpProbeTest, AClosedPortFailsWithTheClientsText) {
  const auto port = fakes::closed_loopback_port();
  const auto outcome = probe_http("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_THAT(*outcome.error, HasSubstr(std::to_string(port)));
}

TEST(HttpProbeTest, AServerThatDoesNotAnswerInTimeFailsWithTheTimeout) {
  fakes::LoopbackHttpServer server{200, 5s};
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = probe_http(server.url(), 200ms);
  // The server holds its answer for 5s, so ending within 2s shows that the 200ms limit ended the
  // request.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_THAT(*outcome.error, HasSubstr("timed out"));
}

TEST(HttpProbeTest, DiscardingTheProbeDropsItsRequestAtOnce) {
  fakes::LoopbackHttpServer server{200, 10s};
  {
    ProbeSet set;
    connectivity_probe_http(set, server.url(), "slow", 5000ms);
    // Let the request reach the server before the probe is discarded.
    for (int i = 0; i < 200 && server.requests_received() == 0; ++i) std::this_thread::sleep_for(5ms);
    // Without a request at the server, the check below would have nothing to observe.
    ASSERT_EQ(server.requests_received(), 1);
  }
  // The probe's own time-out is 5s and the server's delay 10s, so a request dropped within 1s was
  // ended by the set's destruction.
  EXPECT_TRUE(server.wait_for_abandoned_request(1s));
}

// URLs that must not lead to any traffic: schemes other than http and
// https, and URLs that name no scheme at all.
class HttpProbeRefusedUrlTest : public testing::TestWithParam<std::string> {};

TEST_P(HttpProbeRefusedUrlTest, FailsWithoutConnecting) {
  fakes::LoopbackTcpListener listener;
  std::string url = GetParam();
  // Puts the listener's real port into the URL, so that a probe that wrongly connected would be
  // noticed. Entries without the placeholder are used as they are.
  if (const auto at = url.find("PORT"); at != std::string::npos) {
    url.replace(at, 4, std::to_string(listener.port()));
  }
  const auto outcome = probe_http(url);
  ASSERT_TRUE(outcome.error.has_value()) << url;
  EXPECT_THAT(*outcome.error, Not(testing::IsEmpty()));
  // Waits 100ms for a connection, since one could arrive shortly after the probe has ended.
  EXPECT_FALSE(listener.wait_for_connections(1, 100ms)) << url;
}

// Port 99999 is above the 65535 limit. The last entry needs the `s` suffix: a plain literal would
// be cut at its null character and become a valid URL.
INSTANTIATE_TEST_SUITE_P(
    Urls, HttpProbeRefusedUrlTest,
    testing::Values("ftp://127.0.0.1:PORT/", "gopher://127.0.0.1:PORT/", "telnet://127.0.0.1:PORT",
                    "dict://127.0.0.1:PORT/x", "file:///etc/hostname", "127.0.0.1:PORT",
                    "localhost:PORT/", "//127.0.0.1:PORT/", "", "not a url",
                    "http://127.0.0.1:99999/", "http://127.0.0.1:PORT/\0x"s));

// The 404 answer counts as success, so an error here could only come from the upper-case scheme or
// the connection.
TEST(HttpProbeTest, TheSchemeIsMatchedWithoutRegardToCase) {
  fakes::LoopbackHttpServer server{404};
  EXPECT_EQ(probe_http("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/").error, std::nullopt);
}

TEST(HttpProbeTest, AnHttpsUrlSpeaksTls) {
  // A plain HTTP server cannot complete a TLS handshake: the probe fails
  // with a TLS error instead of taking the server's bytes as an answer.
  fakes::LoopbackHttpServer server{200};
  // The short time-out bounds the test if both sides wait for each other during the handshake.
  const auto outcome =
      probe_http("https://127.0.0.1:" + std::to_string(server.port()) + "/", 300ms);
  EXPECT_TRUE(outcome.error.has_value());
}

}  // namespace
}  // namespace tavro::network
