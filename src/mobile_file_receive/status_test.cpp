/*
 * Checks the status transitions and counters through their three visible results: the record in
 * the cell, the captured log lines and the events that reached a test shell. The fixture binds an
 * AppLink to that shell, and each test then calls the status functions directly on its own cells.
 * Poisoned locks and a cut link are set up on purpose, to show which of the three results still
 * appear.
 */
#include "mobile_file_receive/status.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/clock.h"
#include "mobile_file_receive/log_target.h"
#include "shell/test_shell.h"
#include "tests/support/log_capture.h"
#include "tests/support/poison.h"

namespace tavro::mobile_file_receive {
namespace {

using Status = DesktopReceiveServiceStatus;

// Holds everything a status call needs. The capture is declared first, so it exists before the
// shell is built and outlives it.
class StatusTest : public testing::Test {
 protected:
  void SetUp() override {
    auto built = shell::TestShell::build({}, shell::Context{}, shell::ShellPaths{"/tmp/tavro-status", "/tmp/tavro-status/logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    // The link has to be bound after the shell is moved into place, since events are read back
    // from shell_.
    app_.bind(*shell_);
  }
  // Cuts the link while shell_ still exists, before the members are destroyed. The cut-link test
  // has then cut it twice.
  void TearDown() override { app_.cut(); }

  // Payloads of the status event only, in the order the shell lists them; other events are left
  // out.
  std::vector<std::string> status_events() const {
    std::vector<std::string> payloads;
    for (const auto& e : shell_->events())
      if (e.event == kStatusChangedEvent) payloads.push_back(e.payload_json);
    return payloads;
  }
  std::vector<std::string> log() const { return capture_.messages(kLogTarget); }

  testing_support::LogCapture capture_;
  std::unique_ptr<shell::TestShell> shell_;
  AppLink app_;
  // Starts stopped with updatedAt 5, far below the real clock, so a stamp made by the code stands
  // out.
  StatusCell cell_{DesktopReceiveMobileFileStatus{Status::Stopped, 0, false, std::nullopt, 5}};
  MobileReceiveCounters counters_;
};

// Compares whole JSON strings, so a changed key order or a dropped null fails. The cases include
// the largest 32-bit count, 4294967295, and an error text whose quotes must be escaped.
TEST(StatusJson, AllFiveKeysInOrderWithNullForNoError) {
  struct Case {
    DesktopReceiveMobileFileStatus status;
    const char* json;
  } cases[] = {
      {{Status::Stopped, 0, false, std::nullopt, 1'700'000'000'123},
       R"({"serviceStatus":"stopped","connectedDeviceCount":0,"receiving":false,"lastError":null,"updatedAt":1700000000123})"},
      {{Status::Starting, 0, false, std::nullopt, 0},
       R"({"serviceStatus":"starting","connectedDeviceCount":0,"receiving":false,"lastError":null,"updatedAt":0})"},
      {{Status::Started, 4294967295u, true, std::nullopt, 7},
       R"({"serviceStatus":"started","connectedDeviceCount":4294967295,"receiving":true,"lastError":null,"updatedAt":7})"},
      {{Status::Stopped, 0, false, "Failed to bind \"x\"", 9},
       R"({"serviceStatus":"stopped","connectedDeviceCount":0,"receiving":false,"lastError":"Failed to bind \"x\"","updatedAt":9})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_desktop_receive_mobile_file_status(c.status), c.json);
}

// Starts from a record with 3 phones, receiving and an old error, so each field the transition
// should reset has something to lose.
TEST_F(StatusTest, ATransitionZeroesTheCountsStampsLogsAndEmitsTheCopy) {
  {
    // The block releases the guard before the transition below locks the same cell.
    auto locked = cell_.lock();
    (*locked)->connected_device_count = 3;
    (*locked)->receiving = true;
    (*locked)->last_error = "old";
  }
  // Read before the call, so the new stamp may equal it when both fall in the same millisecond;
  // hence GE below and not GT.
  const auto before = base::now_unix_millis();
  auto copy = mobile_receive_status_emit(cell_, app_, Status::Started, std::nullopt);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->service_status, Status::Started);
  EXPECT_EQ(copy->connected_device_count, 0u);
  EXPECT_FALSE(copy->receiving);
  EXPECT_EQ(copy->last_error, std::nullopt);
  EXPECT_GE(copy->updated_at, before);
  EXPECT_EQ(*mobile_receive_status_snapshot(cell_), *copy);
  EXPECT_EQ(status_events(), std::vector<std::string>{write_desktop_receive_mobile_file_status(*copy)});
  // The whole log is compared, which also proves that one transition writes one line. A missing
  // error is logged as empty text.
  EXPECT_EQ(log(), std::vector<std::string>{"[desktop-receive-mobile-file] status emit serviceStatus=Started "
                                            "connectedDeviceCount=0 receiving=false lastError="});
  ASSERT_TRUE(mobile_receive_status_emit(cell_, app_, Status::Stopped, "Failed to bind mobile receive port 8080: x"));
  EXPECT_EQ(log().back(), "[desktop-receive-mobile-file] status emit serviceStatus=Stopped connectedDeviceCount=0 "
                          "receiving=false lastError=Failed to bind mobile receive port 8080: x");
}

// Each step gives the change and the counts expected after it. The repeated ReceivingDown and the
// last ConnectedDown start from 0 and must stay there, yet still log and emit.
TEST_F(StatusTest, CounterChangesMirrorIntoTheStatusSaturateAndEachLogAndEmitOnce) {
  struct Step {
    CounterChange change;
    std::uint32_t connected;
    std::uint32_t receiving;
  } steps[] = {
      {CounterChange::ConnectedUp, 1, 0},    {CounterChange::ConnectedUp, 2, 0},
      {CounterChange::ReceivingUp, 2, 1},    {CounterChange::ReceivingDown, 2, 0},
      {CounterChange::ReceivingDown, 2, 0},  {CounterChange::ConnectedDown, 1, 0},
      {CounterChange::ConnectedDown, 0, 0},  {CounterChange::ConnectedDown, 0, 0},
  };
  ASSERT_TRUE(mobile_receive_status_emit(cell_, app_, Status::Started, std::nullopt));
  // The transition to started has already emitted once, so only the growth from here is counted.
  const std::size_t events_before = status_events().size();
  for (const auto& step : steps) {
    mobile_receive_counters_update(counters_, cell_, app_, step.change);
    const auto status = *mobile_receive_status_snapshot(cell_);
    EXPECT_EQ(status.connected_device_count, step.connected);
    EXPECT_EQ(status.receiving, step.receiving > 0);
    EXPECT_EQ(status.service_status, Status::Started);
    EXPECT_EQ(log().back(), "[desktop-receive-mobile-file] counters changed connectedDeviceCount=" +
                                std::to_string(step.connected) + " receivingCount=" + std::to_string(step.receiving));
    EXPECT_EQ(status_events().back(), write_desktop_receive_mobile_file_status(status));
  }
  // Eight steps must add exactly eight events, including the two that changed no count.
  EXPECT_EQ(status_events().size(), events_before + std::size(steps));

  (*counters_.lock())->connected_device_count = std::numeric_limits<std::uint32_t>::max();
  // With the counter at 4294967295, one more phone must leave it there; a plain increment would
  // wrap to 0.
  mobile_receive_counters_update(counters_, cell_, app_, CounterChange::ConnectedUp);
  EXPECT_EQ(mobile_receive_status_snapshot(cell_)->connected_device_count, std::numeric_limits<std::uint32_t>::max());
}

// With the status cell poisoned, both functions that return a result report the error, while a
// counter change carries on with what it can still reach.
TEST_F(StatusTest, APoisonedStatusLockFailsTransitionsAndQueriesAndCountersSkipIt) {
  testing_support::poison(cell_);
  const std::string poisoned = "desktop receive mobile file status lock poisoned";
  EXPECT_EQ(mobile_receive_status_emit(cell_, app_, Status::Started, std::nullopt).error(), poisoned);
  EXPECT_EQ(mobile_receive_status_snapshot(cell_).error(), poisoned);
  mobile_receive_counters_update(counters_, cell_, app_, CounterChange::ConnectedUp);
  EXPECT_EQ((*counters_.lock())->connected_device_count, 1u) << "the counts keep their change";
  // The counter line is the only one: the failed transition returned before its own log call.
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[desktop-receive-mobile-file] counters changed connectedDeviceCount=1 receivingCount=0"});
  EXPECT_TRUE(status_events().empty());
}

// The counters lock is taken first, so when it is poisoned the update returns before it touches
// the status, the log or the link.
TEST_F(StatusTest, APoisonedCountersLockDropsTheChangeWithoutATrace) {
  testing_support::poison(counters_);
  const auto before = *mobile_receive_status_snapshot(cell_);
  mobile_receive_counters_update(counters_, cell_, app_, CounterChange::ConnectedUp);
  EXPECT_EQ(*mobile_receive_status_snapshot(cell_), before);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(status_events().empty());
}

// Shows that the record is changed independently of delivery: the transition still succeeds when
// its event goes nowhere.
TEST_F(StatusTest, ACutLinkEmitsNothingButTheStatusStillChanges) {
  app_.cut();
  ASSERT_TRUE(mobile_receive_status_emit(cell_, app_, Status::Starting, std::nullopt));
  EXPECT_EQ(mobile_receive_status_snapshot(cell_)->service_status, Status::Starting);
  EXPECT_TRUE(status_events().empty());
}

}  // namespace
}  // namespace tavro::mobile_file_receive
