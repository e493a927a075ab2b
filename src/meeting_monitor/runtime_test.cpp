// The monitor thread's slot: one thread at most, its name, its stop, and a
// thread that ends by an exception.
#include "meeting_monitor/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "meeting_monitor/log_target.h"
#include "platform/audio_sessions/fake_sessions.h"
#include "shell/test_shell.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"

namespace tavro::meeting_monitor {
namespace {

using namespace std::chrono_literals;
using Id = MeetingApplicationId;
using platform::audio_sessions::AudioSession;
using platform::audio_sessions::FakeSessions;
using platform::audio_sessions::SessionList;
using testing_support::eventually;

// How many threads of this process carry `name`.
int threads_named(std::string_view name) {
  int count = 0;
  // With the error code, a directory that cannot be opened gives an empty range, and so a count of
  // 0, instead of an exception.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    // A thread can end between the listing and this read; getline then fails and the thread is not
    // counted. getline also drops the trailing newline, so the name compares exactly.
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// The tests build their runtime as a local, so its thread is joined before the fixture's members
// go. That order matters: the factory and its readers work on fake_ from the monitor thread.
class RuntimeTest : public testing::Test {
 protected:
  RuntimeTest() {
    auto built = shell::TestShell::build(shell::Builder{}, shell::Context{}, shell::ShellPaths{});
    shell_ = std::move(*built);
  }
  // Captures `this`, so the fixture must outlive every runtime made with it. Each thread gets a
  // reader of its own, but all of them are scripted and counted through the one fake_.
  SessionsFactory fake_factory() {
    return [this] { return fake_.reader(); };
  }
  std::vector<std::string> messages() const { return log_.messages(std::string(kLogTarget)); }

  testing_support::LogCapture log_;
  FakeSessions fake_;
  std::unique_ptr<shell::TestShell> shell_;
};

// The thread names itself as its first step, after start() may already have returned, so the count
// is awaited and not read once.
TEST_F(RuntimeTest, TheThreadCarriesTheShortNameAndAtMostOneRuns) {
  MeetingMonitorRuntime runtime(fake_factory(), 2ms);
  ASSERT_EQ(runtime.start(*shell_, {Id::zoom}), MeetingMonitorStatus::Started);
  // Linux takes 16 bytes with the closing null. A longer name would make pthread_setname_np fail
  // and leave the thread under its inherited name.
  EXPECT_EQ(kMonitorThreadName.size(), 15u);
  ASSERT_TRUE(eventually([] { return threads_named("meeting-monitor") == 1; }));
  ASSERT_EQ(runtime.start(*shell_, {Id::teams}), MeetingMonitorStatus::Started);
  ASSERT_TRUE(eventually([] { return threads_named("meeting-monitor") == 1; }));
  EXPECT_TRUE(runtime.running());
  ASSERT_TRUE(runtime.stop().has_value());
  EXPECT_FALSE(runtime.running());
  // The thread's entry under /proc can outlast the join by a moment.
  EXPECT_TRUE(eventually([] { return threads_named("meeting-monitor") == 0; }));
}

// With an hour between scans each thread reads once and then waits, so the test also depends on a
// stop request cutting that wait short.
TEST_F(RuntimeTest, AStartWhileRunningStopsTheOldThreadBeforeTheNewOneStarts) {
  MeetingMonitorRuntime runtime(fake_factory(), std::chrono::hours(1));
  // Each thread has begun its first scan before it is stopped.
  ASSERT_TRUE(runtime.start(*shell_, {Id::zoom, Id::teams}).has_value());
  ASSERT_TRUE(eventually([&] { return fake_.readings() == 1; }));
  ASSERT_TRUE(runtime.start(*shell_, {Id::lark}).has_value());
  // The count runs on across readers: 1 is the first thread's reading, 2 the second's.
  ASSERT_TRUE(eventually([&] { return fake_.readings() == 2; }));
  ASSERT_TRUE(runtime.stop().has_value());
  std::vector<std::string> lines;
  for (const auto& m : messages())
    if (!m.starts_with("[meeting-monitor] scan")) lines.push_back(m);
  // The first "pulse loop stopped" stands before the second "start requested" because start()
  // joins the old thread before it logs its own line. Scan lines are left out above, as they only
  // report counters.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[meeting-monitor] start requested selected_application_ids=[Zoom, Teams]",
                       "[meeting-monitor] pulse loop started",
                       "[meeting-monitor] stop requested",
                       "[meeting-monitor] pulse loop stopped",
                       "[meeting-monitor] start requested selected_application_ids=[Lark]",
                       "[meeting-monitor] pulse loop started",
                       "[meeting-monitor] stop requested",
                       "[meeting-monitor] pulse loop stopped",
                   }));
}

// No thread was started, so stop() finds the slot empty and returns before its log line.
TEST_F(RuntimeTest, AStopWithNothingRunningSucceedsAndLogsNothing) {
  MeetingMonitorRuntime runtime(fake_factory());
  EXPECT_TRUE(runtime.stop().has_value());
  EXPECT_TRUE(runtime.stop().has_value());
  EXPECT_TRUE(messages().empty());
}

TEST_F(RuntimeTest, AThreadThatEndsByAnExceptionIsReportedOnceAsPanicked) {
  // The factory runs on the monitor thread, so its exception does not reach start(), which still
  // returns Started. The first stop() joins the thread and finds the panicked flag set.
  MeetingMonitorRuntime runtime([]() -> std::unique_ptr<platform::audio_sessions::AudioSessions> {
    throw std::runtime_error("no sessions");
  });
  ASSERT_TRUE(runtime.start(*shell_, {Id::zoom}).has_value());
  EXPECT_EQ(runtime.stop(), std::unexpected(std::string("meeting monitor thread panicked")));
  EXPECT_FALSE(runtime.running());
  EXPECT_TRUE(runtime.stop().has_value()) << "the slot was emptied";
}

// Leaving the inner scope runs the destructor. If that did not wake the loop from its one-hour
// wait, the join would hang the test here.
TEST_F(RuntimeTest, DestroyingTheRuntimeEndsItsThread) {
  {
    MeetingMonitorRuntime runtime(fake_factory(), std::chrono::hours(1));
    ASSERT_TRUE(runtime.start(*shell_, {Id::zoom}).has_value());
    ASSERT_TRUE(eventually([&] { return fake_.readings() >= 1; }));
  }
  EXPECT_TRUE(eventually([] { return threads_named("meeting-monitor") == 0; }));
}

// An event's way: a scan on the monitor thread finds the session, the closure posts to the main
// thread, pump_until runs the post on the test thread, and emit records it in events().
TEST_F(RuntimeTest, SessionEventsReachThePagesThroughTheMainThreadOnly) {
  fake_.set_process_path(100, "/opt/zoom/zoom");
  fake_.set_list(SessionList{1, {AudioSession{.key = "sink-input-1", .active = true, .pid = 100}}});
  MeetingMonitorRuntime runtime(fake_factory(), 2ms);
  ASSERT_TRUE(runtime.start(*shell_, {Id::zoom}).has_value());
  ASSERT_TRUE(eventually([&] { return fake_.readings() >= 1; }));
  // Posted, not yet delivered: the test thread is the main thread.
  EXPECT_TRUE(shell_->events().empty());
  ASSERT_TRUE(shell_->pump_until([&] { return !shell_->events().empty(); }, 10s));
  EXPECT_EQ(shell_->events()[0].event, "meeting-monitor-session-active");
  EXPECT_EQ(shell_->events()[0].target_label, "") << "to every window";
  // Once the shell has gone, the thread's posts (here the inactive event)
  // fail quietly.
  shell_.reset();
  // The empty list ends the session, which gives the loop an inactive event to post after the
  // shell has gone.
  fake_.set_list(SessionList{1, {}});
  const auto read = fake_.readings();
  // Two more readings prove the post was tried. With read = 5, reading 6 already sees the empty
  // list, and reading 7 begins on the same thread only after scan 6 has been reported.
  ASSERT_TRUE(eventually([&] { return fake_.readings() >= read + 2; }));
  // Success here also means that no exception left the loop, as stop() would have reported it.
  ASSERT_TRUE(runtime.stop().has_value());
}

}  // namespace
}  // namespace tavro::meeting_monitor
