// The monitor loop on a thread of the test's own over scripted sessions:
// what it sends, what it logs, and how it stops.
#include "meeting_monitor/monitor_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "json/parse.h"
#include "meeting_monitor/log_target.h"
#include "platform/audio_sessions/fake_sessions.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"

namespace tavro::meeting_monitor {
namespace {

using namespace std::chrono_literals;
using Id = MeetingApplicationId;
using platform::audio_sessions::AudioSession;
using platform::audio_sessions::FakeSessions;
using platform::audio_sessions::SessionError;
using platform::audio_sessions::SessionList;
using testing_support::eventually;

// One emitted event, copied inside the callback: the name arrives as a view, which need not
// outlive the call.
struct Sent {
  std::string event;
  std::string payload;
};

// Runs the loop on its own thread until the test ends it.
class LoopTest : public testing::Test {
 protected:
  // These pids are the ones the scripted sessions carry: 100 in zoom_playing, 200 in the second
  // session of the test without a match.
  LoopTest() {
    fake_.set_process_path(100, "/opt/zoom/zoom");
    fake_.set_process_path(200, "/usr/lib/firefox-esr/firefox-esr");
  }
  // A failed ASSERT leaves a test early, so the thread is joined here as well: destroying a
  // joinable std::thread terminates the program, and the loop still uses the members.
  ~LoopTest() override { end(); }

  // The lambda owns the selection because the loop refers to it long after run has returned.
  void run(std::vector<Id> selection, std::chrono::milliseconds interval = 2ms) {
    thread_ = std::thread([this, selection = std::move(selection), interval] {
      auto reader = fake_.reader();
      run_monitor_loop(
          *reader, selection, stop_,
          [this](std::string_view event, std::string payload) {
            // Runs on the loop's thread while the test's thread may be reading sent_, hence the
            // lock.
            std::lock_guard lock(mutex_);
            sent_.push_back({std::string(event), std::move(payload)});
          },
          interval);
    });
  }
  // Can be called twice, by a test and then by the destructor: a second request sets the same flag
  // again, and after the join the thread is no longer joinable.
  void end() {
    stop_.request();
    if (thread_.joinable()) thread_.join();
  }
  // Returns a copy, so a test can inspect it while the loop goes on adding.
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  bool sent_at_least(std::size_t count) {
    return eventually([&] { return sent().size() >= count; });
  }
  std::vector<std::string> messages() const { return log_.messages(std::string(kLogTarget)); }
  std::vector<std::string> messages_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& m : messages())
      if (m.starts_with(prefix)) out.push_back(m);
    return out;
  }

  testing_support::LogCapture log_;
  FakeSessions fake_;
  StopSignal stop_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::thread thread_;
};

AudioSession zoom_playing() { return AudioSession{.key = "sink-input-1", .active = true, .pid = 100}; }

TEST_F(LoopTest, ASelectedSessionIsAnnouncedWhenItPlaysAndGoneWhenItStops) {
  fake_.set_list(SessionList{1, {zoom_playing()}});
  run({Id::zoom});
  ASSERT_TRUE(sent_at_least(1));
  // Same key and pid, only active turned off: the session is still listed, yet must be reported as
  // gone.
  AudioSession paused = zoom_playing();
  paused.active = false;
  fake_.set_list(SessionList{1, {paused}});
  ASSERT_TRUE(sent_at_least(2));
  // Joining first makes the event count below final and the stopped line the last message.
  end();

  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "meeting-monitor-session-active");
  EXPECT_EQ(events[1].event, "meeting-monitor-session-inactive");
  auto active = json::parse_value(events[0].payload);
  auto inactive = json::parse_value(events[1].payload);
  ASSERT_TRUE(active && inactive);
  for (const auto* payload : {&*active, &*inactive}) {
    EXPECT_EQ(payload->find("appId")->as_string(), "zoom");
    EXPECT_EQ(payload->find("appName")->as_string(), "Zoom");
    EXPECT_EQ(payload->find("pid")->as_number().as_unsigned(), 100u);
    EXPECT_EQ(payload->find("processPath")->as_string(), "/opt/zoom/zoom");
    EXPECT_EQ(payload->find("sessionId")->as_string(), "sink-input-1");
  }
  // Equal times are allowed, since both scans can fall in the same millisecond.
  EXPECT_GE(inactive->find("occurredAt")->as_number().as_unsigned(),
            active->find("occurredAt")->as_number().as_unsigned());

  EXPECT_EQ(messages_starting("[meeting-monitor] emit"),
            (std::vector<std::string>{
                R"([meeting-monitor] emit active app_id=Zoom pid=100 process_path=Some("/opt/zoom/zoom") session_id=sink-input-1)",
                R"([meeting-monitor] emit inactive app_id=Zoom pid=100 process_path=Some("/opt/zoom/zoom") session_id=sink-input-1)"}));
  const auto all = messages();
  EXPECT_EQ(all.front(), "[meeting-monitor] pulse loop started");
  EXPECT_EQ(all.back(), "[meeting-monitor] pulse loop stopped");
  // Every scan that matched wrote its line.
  const auto scans = messages_starting("[meeting-monitor] scan index=1 ");
  // The space after index=1 in the prefix keeps scans 10 to 19 out, so exactly one line fits.
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_NE(scans[0].find("selected=[Zoom] devices=1 sessions=1 active=1 matched=1"), std::string::npos) << scans[0];
}

TEST_F(LoopTest, AnEmptySelectionReadsNoSessionLogsNoScanAndSendsNothing) {
  fake_.set_list(SessionList{1, {zoom_playing()}});
  run({});
  // By the 25th wait the loop has passed rounds 10 and 20, where a scan line would have been due.
  ASSERT_TRUE(eventually([&] { return stop_.waits() >= 25; }));
  end();
  EXPECT_EQ(fake_.readings(), 0u);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(messages(), (std::vector<std::string>{"[meeting-monitor] pulse loop started",
                                                  "[meeting-monitor] pulse loop stopped"}));
}

TEST_F(LoopTest, WithoutAMatchOnlyEveryTenthScanWritesItsLine) {
  fake_.set_list(SessionList{2, {zoom_playing(), AudioSession{.key = "sink-input-2", .active = true, .pid = 200}}});
  run({Id::safari});
  // Wait 21 begins after scan 21, so the lines for scans 10 and 20 are written by then.
  ASSERT_TRUE(eventually([&] { return stop_.waits() >= 21; }));
  end();
  EXPECT_TRUE(sent().empty());
  const auto scans = messages_starting("[meeting-monitor] scan ");
  // At least two rather than exactly two, as the loop may reach scan 30 before the stop.
  ASSERT_GE(scans.size(), 2u);
  EXPECT_EQ(scans[0],
            "[meeting-monitor] scan index=10 selected=[Safari] devices=2 sessions=2 active=2 matched=0 inactive=0 "
            "system_sounds=0 pid_zero=0 no_path=0 no_name=0 unsupported=2 control_errors=0 matched_processes=[] "
            R"(unsupported_processes=["zoom", "firefox-esr"])");
  EXPECT_TRUE(scans[1].starts_with("[meeting-monitor] scan index=20 ")) << scans[1];
}

TEST_F(LoopTest, AFailedScanWarnsSendsNothingAndKeepsWhatWasActive) {
  fake_.set_list(SessionList{1, {zoom_playing()}});
  run({Id::zoom});
  ASSERT_TRUE(sent_at_least(1));
  fake_.fail_with(SessionError{SessionError::Stage::connect, "Connection refused"});
  const auto failed_from = fake_.readings();
  // Three further readings make sure that the check below follows failed scans and not just the
  // switch to failing.
  ASSERT_TRUE(eventually([&] { return fake_.readings() >= failed_from + 3; }));
  EXPECT_EQ(sent().size(), 1u) << "no inactive event for a failed scan";
  fake_.set_list(SessionList{1, {}});
  // This event depends on the failed scans having kept the table; an emptied one would have no
  // session to report gone.
  ASSERT_TRUE(sent_at_least(2));
  end();
  EXPECT_EQ(sent()[1].event, "meeting-monitor-session-inactive");
  for (const auto& warning : messages_starting("[meeting-monitor] collect"))
    EXPECT_EQ(warning, "[meeting-monitor] collect active sessions failed: create device enumerator failed: "
                       "Connection refused");
  const auto records = log_.records();
  const auto warn = std::ranges::find_if(
      records, [](const auto& r) { return r.message.starts_with("[meeting-monitor] collect"); });
  // The loop over the warnings would also pass with none at all; this demands at least one.
  ASSERT_NE(warn, records.end());
  EXPECT_EQ(warn->level, shell::log::Level::Warn);
}

TEST_F(LoopTest, AStopEndsTheWaitBetweenScansAtOnceAndSendsNoInactiveEvent) {
  fake_.set_list(SessionList{1, {zoom_playing()}});
  // An interval far longer than the test's time-out: only the signal can end it.
  run({Id::zoom}, std::chrono::hours(1));
  ASSERT_TRUE(sent_at_least(1));
  // The count rises under the lock that the wait gives up, so seeing 1 means that the loop is
  // already waiting when the stop comes.
  ASSERT_TRUE(eventually([&] { return stop_.waits() >= 1; }));
  end();
  // A single reading shows that the stop led straight out of the loop, without another scan.
  EXPECT_EQ(fake_.readings(), 1u);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].event, "meeting-monitor-session-active");
}

TEST(StopSignal, WaitsEndWhenRequestedAndARequestStays) {
  StopSignal stop;
  EXPECT_FALSE(stop.requested());
  EXPECT_FALSE(stop.wait_for(1ms));
  std::thread requester([&] { stop.request(); });
  // The request may land before or during this wait; both end it with true.
  EXPECT_TRUE(stop.wait_for(std::chrono::hours(1)));
  requester.join();
  EXPECT_TRUE(stop.requested());
  // The flag is never cleared, so this wait of an hour returns at once.
  EXPECT_TRUE(stop.wait_for(std::chrono::hours(1)));
  // The wait that returned at once counts too, as the count rises before the flag is looked at.
  EXPECT_EQ(stop.waits(), 3u);
}

}  // namespace
}  // namespace tavro::meeting_monitor
