/*
 * Runs the real check against loopback servers, so that planning, probes, time-outs and tally are
 * exercised together. A listener or HTTP server gives a success, a closed port a quick refusal,
 * and a black hole a probe that lasts until its time-out, which lets a test choose the order of
 * the ends. The last tests cover the threaded start: a gated clock holds the check open, and a
 * promise carries what `done` received back to the test's thread.
 */
#include "network/check_network_connectivity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_servers.h"

namespace tavro::network {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// The trailing 123 ms would be lost if the time were cut to whole seconds.
constexpr auto fixed_time = system_clock::time_point{std::chrono::milliseconds{1'700'000'000'123}};

WallClock fixed_clock() {
  return [] { return fixed_time; };
}

std::string endpoint_label(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

TEST(CheckNetworkConnectivityTest, WithoutProbesItIsOfflineAndSaysSo) {
  const auto result = check_network_connectivity({std::nullopt, {}, std::nullopt}, fixed_clock());
  EXPECT_FALSE(result.online);
  EXPECT_EQ(result.checked_at, static_cast<UnixMillis>(1'700'000'000'123));
  EXPECT_EQ(result.successful_probe, std::nullopt);
  EXPECT_TRUE(result.attempted.empty());
  EXPECT_EQ(result.error, "no connectivity probes provided");
}

// A page's huge URLs and hosts come back cut short, not twice in full.
TEST(CheckNetworkConnectivityTest, HugeUrlsAndHostsComeBackInShortLabels) {
  const std::string huge(50u << 20, 'u');
  const NetworkConnectivityInput input{
      std::vector<std::string>(2, "http://127.0.0.1/" + huge), {{"127.0.0.1\n" + huge, 1}}, 100};
  const auto result = check_network_connectivity(input, fixed_clock());
  EXPECT_FALSE(result.online);
  ASSERT_EQ(result.attempted.size(), 3u);
  // The cut applies to the URL without its "http:" label prefix: 17 bytes of address and 239 of
  // filler make 256. The size named is that of the full URL, 50 * 1,048,576 + 17 = 52,428,817.
  const std::string cut = std::string(256 - 17, 'u') + "\xE2\x80\xA6 (52428817 bytes)";
  EXPECT_EQ(result.attempted.front(), "http:http://127.0.0.1/" + cut);
  // The 256 bytes are counted before the line break is escaped: 9 for the address, 1 for the
  // break, 246 of filler. The full host has 52,428,800 + 10 bytes, and the port follows the cut
  // text.
  EXPECT_EQ(result.attempted.back(), "127.0.0.1\\n" + std::string(246, 'u') + "\xE2\x80\xA6 (52428810 bytes):1");
  ASSERT_TRUE(result.error.has_value());
  // Three failures share 3,072 bytes, so no entry can be carrying its address in full.
  EXPECT_LT(result.error->size(), 3u * 1024);
  EXPECT_EQ(result.error->find('\n'), std::string::npos);
}

TEST(CheckNetworkConnectivityTest, AnHttpServerAnswering404MakesItOnline) {
  // A 404 counts as success because the probe asks whether a server answers, not whether the page
  // exists.
  fakes::LoopbackHttpServer server{404};
  const auto url = server.url("/ping");
  const auto result = check_network_connectivity({std::vector{url}, {}, std::nullopt}, fixed_clock());
  EXPECT_TRUE(result.online);
  EXPECT_EQ(result.successful_probe, "http:" + url);
  EXPECT_EQ(result.attempted, std::vector{"http:" + url});
  EXPECT_EQ(result.error, std::nullopt);
}

TEST(CheckNetworkConnectivityTest, AnswersAtTheFirstSuccessAndStopsTheSlowProbes) {
  fakes::LoopbackHttpServer slow_server{200, 4s};
  fakes::LoopbackBlackHole black_hole;
  fakes::LoopbackTcpListener listener;
  // With 5000 ms, the longest time-out allowed, the black hole cannot end early by timing out, and
  // the HTTP server needs 4 s. The listener, listed last, is left as the only quick success.
  const NetworkConnectivityInput input{
      std::vector{slow_server.url()},
      {{"127.0.0.1", black_hole.port()}, {"127.0.0.1", listener.port()}},
      5000};

  const auto began = std::chrono::steady_clock::now();
  const auto result = check_network_connectivity(input, fixed_clock());
  const auto took = std::chrono::steady_clock::now() - began;

  EXPECT_LT(took, 1s) << "waited for the slow probes";
  EXPECT_TRUE(result.online);
  EXPECT_EQ(result.successful_probe, endpoint_label(listener.port()));
  EXPECT_EQ(result.attempted, (std::vector<std::string>{"http:" + slow_server.url(),
                                                        endpoint_label(black_hole.port()),
                                                        endpoint_label(listener.port())}));
  EXPECT_EQ(result.error, std::nullopt);
  // The slow server's request was dropped, not left running.
  if (slow_server.requests_received() > 0) {
    // Checked only if the request arrived before the listener won the race; otherwise there is
    // nothing to abandon.
    EXPECT_TRUE(slow_server.wait_for_abandoned_request(1s));
  }
}

TEST(CheckNetworkConnectivityTest, FailuresAreJoinedInTheOrderTheyHappened) {
  fakes::LoopbackBlackHole black_hole;
  const auto closed = fakes::closed_loopback_port();
  // The first probe listed is the last to fail.
  const NetworkConnectivityInput input{
      std::nullopt, {{"127.0.0.1", black_hole.port()}, {"127.0.0.1", closed}}, 150};
  const auto result = check_network_connectivity(input, fixed_clock());
  EXPECT_FALSE(result.online);
  EXPECT_EQ(result.successful_probe, std::nullopt);
  // The refusal comes at once and the time-out after 150 ms, so the entries stand in the reverse
  // of the input order.
  EXPECT_EQ(result.error, endpoint_label(closed) + ": Connection refused; " +
                              endpoint_label(black_hole.port()) + ": timeout");
}

TEST(CheckNetworkConnectivityTest, RejectedEndpointsFailUnderTheirLabels) {
  // Each endpoint has one fault: the first host is empty once trimmed, and the second is valid
  // once trimmed but has port 0. The labels show the trimmed hosts.
  const NetworkConnectivityInput input{std::nullopt, {{"   ", 443}, {" 127.0.0.1 ", 0}}, std::nullopt};
  const auto result = check_network_connectivity(input, fixed_clock());
  EXPECT_EQ(result.attempted, (std::vector<std::string>{":443", "127.0.0.1:0"}));
  ASSERT_TRUE(result.error.has_value());
  // Both fail at once, so either may be first.
  EXPECT_TRUE(*result.error == ":443: empty host; 127.0.0.1:0: invalid port" ||
              *result.error == "127.0.0.1:0: invalid port; :443: empty host")
      << *result.error;
}

TEST(CheckNetworkConnectivityTest, OneSuccessAfterFailuresIsOnlineWithEveryProbeListed) {
  fakes::LoopbackTcpListener listener;
  const auto closed = fakes::closed_loopback_port();
  // The ftp URL names the port that does listen, so a refused connection cannot be why it fails.
  // The success comes last in the input, after one bad probe of each kind.
  const NetworkConnectivityInput input{
      std::vector<std::string>{"ftp://127.0.0.1:" + std::to_string(listener.port()) + "/"},
      {{"", 80}, {"127.0.0.1", closed}, {"127.0.0.1", listener.port()}},
      std::nullopt};
  const auto result = check_network_connectivity(input, fixed_clock());
  EXPECT_TRUE(result.online);
  EXPECT_EQ(result.successful_probe, endpoint_label(listener.port()));
  EXPECT_EQ(result.attempted.size(), 4u);
  EXPECT_EQ(result.error, std::nullopt);
}

TEST(CheckNetworkConnectivityTest, ProbesOnlyTheFirstEightOfEachList) {
  const auto closed = fakes::closed_loopback_port();
  // An empty list rather than none, because the loop appends through the optional.
  NetworkConnectivityInput input{std::vector<std::string>{}, {}, 100};
  for (int i = 0; i < 9; ++i) {
    input.http_urls->push_back("http://127.0.0.1:" + std::to_string(closed) + "/" + std::to_string(i));
    input.probes.push_back({"127.0.0.1", closed});
  }
  const auto result = check_network_connectivity(input, fixed_clock());
  ASSERT_EQ(result.attempted.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(result.attempted[i],
              "http:http://127.0.0.1:" + std::to_string(closed) + "/" + std::to_string(i));
    // The HTTP labels fill places 0 to 7 and the TCP labels 8 to 15. The endpoints are all the
    // same, so this also shows that duplicates are not merged.
    EXPECT_EQ(result.attempted[8 + i], endpoint_label(closed));
  }
  ASSERT_TRUE(result.error.has_value());
  // The ninth URL ends in "/8" and a failure entry puts ": " after its label, so this text would
  // appear only if that URL had been probed.
  EXPECT_EQ(result.error->find("/8:"), std::string::npos) << "the ninth URL was probed";
  // Counts separators and adds one: 16 entries have 15 of them between them.
  std::size_t entries = 1;
  for (std::size_t at = result.error->find("; "); at != std::string::npos;
       at = result.error->find("; ", at + 2)) {
    ++entries;
  }
  EXPECT_EQ(entries, 16u);
}

TEST(CheckNetworkConnectivityTest, ReadsTheClockOnceAfterTheProbesSettle) {
  fakes::LoopbackBlackHole black_hole;
  std::atomic<int> reads{0};
  const auto began = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration read_after{};
  const WallClock clock = [&] {
    ++reads;
    // A plain variable is enough here, since the check calls the clock on the thread that called
    // it, which is this one.
    read_after = std::chrono::steady_clock::now() - began;
    return fixed_time;
  };
  const auto result =
      check_network_connectivity({std::nullopt, {{"127.0.0.1", black_hole.port()}}, 120}, clock);
  EXPECT_EQ(result.error, endpoint_label(black_hole.port()) + ": timeout");
  EXPECT_EQ(reads.load(), 1);
  // A clock read before waiting for the probe would give a time near zero. 120 lies within the 100
  // to 5000 ms range, so it is used unchanged.
  EXPECT_GE(read_after, 120ms);
}

TEST(CheckNetworkConnectivityTest, ACheckedAtBefore1970IsZero) {
  // One hour before the epoch is -3,600,000 ms, which would wrap to a huge number in the unsigned
  // result type if it were not held at zero.
  const auto result = check_network_connectivity(
      {std::nullopt, {}, std::nullopt}, [] { return system_clock::time_point{-1h}; });
  EXPECT_EQ(result.checked_at, static_cast<UnixMillis>(0));
}

TEST(CheckNetworkConnectivityTest, ConcurrentChecksDoNotSeeEachOther) {
  fakes::LoopbackTcpListener listener;
  const auto closed = fakes::closed_loopback_port();
  std::vector<std::future<NetworkConnectivityResult>> checks;
  for (int i = 0; i < 6; ++i) {
    const std::uint16_t port = i % 2 == 0 ? listener.port() : closed;
    // The async policy gives each check a thread of its own; a deferred one would run them in turn
    // inside `get`. Even numbers reach the listener and odd ones the closed port, so a mix-up
    // between checks would show as a wrong `online`.
    checks.push_back(std::async(std::launch::async, [port] {
      return check_network_connectivity({std::nullopt, {{"127.0.0.1", port}}, std::nullopt});
    }));
  }
  for (int i = 0; i < 6; ++i) {
    const auto result = checks[i].get();
    EXPECT_EQ(result.online, i % 2 == 0) << i;
    EXPECT_EQ(result.attempted.size(), 1u);
  }
}

// A clock that the check reads only once the test lets it: a check that
// ran on the caller's thread would not return before that. The check's
// thread owns what it touches, so a test that fails early leaves it nothing
// dangling.
class GatedClock {
 public:
  WallClock clock() const {
    // The clock holds its own share of the state, so it stays usable after the GatedClock is gone.
    return [state = state_] {
      // The wait is bounded so that a check run on the caller's thread, where nobody could open
      // the gate, fails the test instead of hanging it.
      state->opened.wait_for(10s);
      // A promise takes one value, so a second read of this clock would throw.
      state->reader.set_value(std::this_thread::get_id());
      return fixed_time;
    };
  }
  void open() const { state_->gate.set_value(); }
  std::future<std::thread::id> reader() const { return state_->reader.get_future(); }

 private:
  struct State {
    std::promise<void> gate;
    // Initialised from `gate`, which must therefore be declared before it.
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<std::thread::id> reader;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What `done` was given, and on which thread.
struct DoneCall {
  ConnectivityCheckEnd end;
  std::thread::id thread;
};

// A `done` for one check, and the future of its call.
std::pair<ConnectivityCheckDone, std::future<DoneCall>> kept_done() {
  // std::function needs a callable that can be copied, and a promise can only be moved, hence the
  // shared pointer. A second call of `done` would throw from `set_value`.
  auto kept = std::make_shared<std::promise<DoneCall>>();
  auto future = kept->get_future();
  return {[kept](ConnectivityCheckEnd end) { kept->set_value({std::move(end), std::this_thread::get_id()}); },
          std::move(future)};
}

TEST(StartNetworkConnectivityCheckTest, ReturnsAtOnceAndHandsTheResultToDoneOnTheChecksOwnThread) {
  const GatedClock gated;
  auto reader = gated.reader();
  auto [done, called] = kept_done();
  start_network_connectivity_check({std::nullopt, {}, std::nullopt}, std::move(done), gated.clock());
  // The check cannot finish while the gate is shut, so getting here with no call made shows that
  // the start did not wait for it.
  EXPECT_EQ(called.wait_for(0s), std::future_status::timeout) << "the check ended before its clock was read";
  gated.open();
  // Asserted, because `get` below would block without limit if `done` were never called.
  ASSERT_EQ(called.wait_for(10s), std::future_status::ready);
  const DoneCall call = called.get();
  ASSERT_TRUE(call.end.has_value());
  EXPECT_EQ(call.end->checked_at, static_cast<UnixMillis>(1'700'000'000'123));
  EXPECT_EQ(call.end->error, "no connectivity probes provided");
  // Does not wait: the clock stored the id before the check could end.
  const std::thread::id check_thread = reader.get();
  EXPECT_NE(check_thread, std::this_thread::get_id());
  EXPECT_EQ(call.thread, check_thread);
}

TEST(StartNetworkConnectivityCheckTest, AnExceptionEndingTheCheckReachesDoneInsteadOfAResult) {
  auto [done, called] = kept_done();
  // With nothing to probe, the check goes straight to reading the clock, and the exception leaves
  // it from there.
  start_network_connectivity_check({std::nullopt, {}, std::nullopt}, std::move(done),
                                   []() -> system_clock::time_point { throw std::runtime_error("clock gone"); });
  ASSERT_EQ(called.wait_for(10s), std::future_status::ready);
  const DoneCall call = called.get();
  ASSERT_FALSE(call.end.has_value());
  try {
    // An exception_ptr cannot be inspected directly; throwing it again shows that both type and
    // message survived the change of thread.
    std::rethrow_exception(call.end.error());
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "clock gone");
  }
}

}  // namespace
}  // namespace tavro::network
