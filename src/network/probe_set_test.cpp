/*
 * Checks how a probe set orders, counts and drops the ends of its tasks, using timers in place of
 * network traffic. Each timed probe waits on the set's own loop, so its timer handler runs only
 * while a test is inside `next_finished`. Launches that throw or finish at once cover the paths
 * that need no loop.
 */
#include "network/probe_set.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>

#include <chrono>
#include <stdexcept>

namespace tavro::network {
namespace {

using namespace std::chrono_literals;

// A probe that succeeds after `delay`, and records its own destruction.
class TimedProbe final : public RunningProbe {
 public:
  TimedProbe(asio::io_context& context, ProbeFinish finish, std::string label,
             std::chrono::milliseconds delay, bool* destroyed)
      : timer_(context, delay), destroyed_(destroyed) {
    // The handler holds copies and not `this`, so it does not depend on the probe's lifetime. A
    // cancelled wait arrives with an error and reports nothing.
    timer_.async_wait([finish = std::move(finish), label = std::move(label)](std::error_code error) {
      if (!error) finish(ConnectivityProbeOutcome{label, std::nullopt});
    });
  }
  ~TimedProbe() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

 private:
  // Destroying the timer cancels its wait, which is how discarding this probe stops it.
  asio::steady_timer timer_;
  // May be null; otherwise the flag must outlive the probe.
  bool* destroyed_;
};

// Captures by value, because the launch runs after this function has returned.
ProbeSet::Launch timed(std::string label, std::chrono::milliseconds delay, bool* destroyed = nullptr) {
  return [=](asio::io_context& context, ProbeFinish finish) {
    return std::make_unique<TimedProbe>(context, std::move(finish), label, delay, destroyed);
  };
}

// Gives each of the three results its own text, so a failed comparison shows which one came back.
std::string label_of(const std::optional<ProbeTaskEnd>& end) {
  if (!end) return "<none left>";
  if (!*end) return "<task failed>";
  return (*end)->label;
}

TEST(ProbeSetTest, WithoutProbesNothingIsLeftToWaitFor) {
  ProbeSet set;
  // No task was started, so this returns at once without running the loop.
  EXPECT_FALSE(set.next_finished().has_value());
}

// The delays of 60, 1 and 30ms make the finish order differ from both the start order and its
// reverse.
TEST(ProbeSetTest, HandsOverEndsInFinishOrderNotStartOrder) {
  ProbeSet set;
  set.start(timed("slow", 60ms));
  set.start(timed("fast", 1ms));
  set.start(timed("middle", 30ms));
  EXPECT_EQ(label_of(set.next_finished()), "fast");
  EXPECT_EQ(label_of(set.next_finished()), "middle");
  EXPECT_EQ(label_of(set.next_finished()), "slow");
  EXPECT_FALSE(set.next_finished().has_value());
}

TEST(ProbeSetTest, ALaunchThatThrowsEndsItsTaskAbnormally) {
  ProbeSet set;
  set.start([](asio::io_context&, ProbeFinish) -> std::unique_ptr<RunningProbe> {
    throw std::runtime_error("no thread left");
  });
  const auto end = set.next_finished();
  ASSERT_TRUE(end.has_value());
  ASSERT_FALSE(end->has_value());
  // The exception's own message follows a fixed prefix.
  EXPECT_EQ(end->error(), "task ended by an exception: no thread left");
  EXPECT_FALSE(set.next_finished().has_value());
}

TEST(ProbeSetTest, OnlyTheFirstCompletionOfATaskCounts) {
  ProbeSet set;
  set.start([](asio::io_context&, ProbeFinish finish) -> std::unique_ptr<RunningProbe> {
    finish(ConnectivityProbeOutcome{"first", std::string{"refused"}});
    // The second end has another label, and must neither replace the first nor be queued behind
    // it.
    finish(ConnectivityProbeOutcome{"second", std::nullopt});
    return nullptr;
  });
  EXPECT_EQ(label_of(set.next_finished()), "first");
  EXPECT_FALSE(set.next_finished().has_value());
}

TEST(ProbeSetTest, DiscardingTheSetStopsRunningProbesWithoutWaiting) {
  // Declared outside the block, because the probe writes to it while the set is being destroyed.
  bool slow_destroyed = false;
  const auto began = std::chrono::steady_clock::now();
  {
    ProbeSet set;
    set.start(timed("slow", 10s, &slow_destroyed));
    set.start(timed("fast", 1ms));
    EXPECT_EQ(label_of(set.next_finished()), "fast");
  }
  EXPECT_TRUE(slow_destroyed);
  // The slow probe would take 10s, so staying below 2s shows that the set did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
}

}  // namespace
}  // namespace tavro::network
