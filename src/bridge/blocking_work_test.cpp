/*
 * Checks how run_blocking_work ends a job: with the work's value, its own error, a join error
 * after an exception, or a cancellation. Most cases go through a real pool and wait on a promise
 * that `done` fulfils; the cancelled case drives detail::BlockingJob directly, because its
 * destructor produces that ending.
 */
#include "bridge/blocking_work.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <optional>

namespace tavro::bridge {
namespace {

using Outcome = std::expected<int, std::string>;

// Runs one job on a pool of its own and returns what `done` received.
Outcome outcome_of(std::function<Outcome()> work) {
  shell::Pools pools(1, 1);
  std::promise<Outcome> got;
  run_blocking_work<int>(pools, "test_command", std::move(work), [&](Outcome o) { got.set_value(std::move(o)); });
  return got.get_future().get();
}

TEST(BlockingWork, DoneGetsTheValueOrTheErrorOnAPoolThread) {
  EXPECT_EQ(outcome_of([] { return Outcome(7); }), Outcome(7));
  EXPECT_EQ(outcome_of([] { return Outcome(std::unexpected("engine said no")); }).error(), "engine said no");
}

TEST(BlockingWork, AThrowingWorkIsAJoinError) {
  EXPECT_EQ(outcome_of([]() -> Outcome { throw std::runtime_error("out of memory"); }).error(),
            "Task join error: task failed: out of memory");
  // An int carries no what(), so the catch-all branch gives the text without a trailing reason.
  EXPECT_EQ(outcome_of([]() -> Outcome { throw 5; }).error(), "Task join error: task failed");
}

TEST(BlockingWork, WhatTheWorkHoldsIsReleasedBeforeDone) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  shell::Pools pools(1, 1);
  std::promise<bool> released_first;
  // The shared_ptr is moved into the work, leaving it the sole owner; a copy kept here would stop
  // `watch` from ever expiring.
  run_blocking_work<int>(
      pools, "test_command", [held = std::move(held)] { return Outcome(*held); },
      [&](Outcome) { released_first.set_value(watch.expired()); });
  EXPECT_TRUE(released_first.get_future().get());
}

TEST(BlockingWork, WorkDroppedWithoutRunningEndsAsCancelled) {
  // What the pool holds for each job: dropped unrun when the pool shuts down.
  std::optional<Outcome> got;
  bool ran = false;
  {
    // run() is not called, so leaving the block destroys the job with `done` still set, and the
    // destructor calls it.
    detail::BlockingJob<int> job("test_command", [&] { ran = true; return Outcome(1); },
                                 [&](Outcome o) { got = std::move(o); });
  }
  EXPECT_FALSE(ran);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->error(), "Task join error: task was cancelled");
}

}  // namespace
}  // namespace tavro::bridge
