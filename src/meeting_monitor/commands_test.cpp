// The bodies of the meeting-monitor commands over a test shell and scripted
// sessions: the status machine, what is sent and what is reported.
#include "meeting_monitor/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/clock.h"
#include "platform/audio_sessions/fake_sessions.h"
#include "sentry/testing/recording_client.h"
#include "shell/test_shell.h"
#include "tests/support/eventually.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavro::meeting_monitor {
namespace {

using namespace std::chrono_literals;
using Id = MeetingApplicationId;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Lies far enough in the past that a time taken from the clock during a test is greater, so a test
// can tell whether a command renewed updatedAt.
constexpr std::uint64_t kStartedAt = 1'700'000'000'123;

// Gives each test a fresh shell, a recording crash-report client and a state whose runtime reads
// scripted sessions. The helpers call the command bodies directly with these objects, and tests
// then look at three places: the reply, the events sent and the reports queued.
class MonitorCommandsTest : public testing::Test {
 protected:
  MonitorCommandsTest() {
    auto built = shell::TestShell::build(shell::Builder{}, shell::Context{}, shell::ShellPaths{});
    shell_ = std::move(*built);
    auto runtime = sentry::sentry_runtime_init(sentry::sentry_runtime_config(), client_);
    sentry_ = std::make_unique<sentry::SentryRuntime>(std::move(*runtime));
    // Turned on so that queued errors reach the recording client, which the tests on reports read.
    sentry_->set_enabled(true);
  }
  ~MonitorCommandsTest() override {
    // The monitor thread ends before the shell it posts to goes.
    (void)(*state_.lock())->runtime->stop();
  }

  // The state as start-up makes it, its thread reading `factory`'s sessions.
  static MeetingMonitorState initial(SessionsFactory factory) {
    // Status, error and selection keep their defaults, which the first test relies on when it
    // expects "stopped" with a null error. The 2 ms given to the runtime keeps the tests quick.
    MeetingMonitorState state;
    state.updated_at = kStartedAt;
    state.runtime = std::make_shared<MeetingMonitorRuntime>(std::move(factory), 2ms);
    return state;
  }
  auto start(std::vector<Id> ids) {
    return meeting_monitor_state_start(*shell_, records::StartMeetingMonitorInput{std::move(ids)}, state_, *sentry_);
  }
  auto stop() { return meeting_monitor_state_stop(*shell_, state_, *sentry_); }
  auto status() { return meeting_monitor_state_status(state_, *sentry_); }
  // Filters by event name, so other events of the shell do not disturb the counts. The order of
  // sending is kept, and tests use it to tell the first status from the second.
  std::vector<std::string> statuses_sent() const {
    std::vector<std::string> out;
    for (const auto& e : shell_->events())
      if (e.event == "meeting-monitor-status-changed") out.push_back(e.payload_json);
    return out;
  }
  void poison_state() {
    try {
      // The guard must be destroyed by the unwinding of an exception, as that is what poisons the
      // lock. The exception is caught at once, so the test goes on with a poisoned state.
      auto held = state_.lock();
      throw std::runtime_error("left while holding the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(state_.is_poisoned());
  }

  // Declared before state_, whose session factory reads it through `this`. Members are destroyed
  // in reverse order, so the sessions outlast the runtime that uses them.
  platform::audio_sessions::FakeSessions fake_;
  std::unique_ptr<shell::TestShell> shell_;
  // The reports handed to the crash-report client, as "<command>: <text>".
  std::vector<std::string> reported() const {
    std::vector<std::string> out;
    for (const auto& r : client_->reports()) out.push_back(r.command + ": " + r.error_text);
    return out;
  }

  // Shared with the runtime built in the constructor, so the test can still read the reports after
  // handing the client over.
  std::shared_ptr<sentry::testing::RecordingSentryClient> client_ =
      std::make_shared<sentry::testing::RecordingSentryClient>();
  std::unique_ptr<sentry::SentryRuntime> sentry_;
  MeetingMonitorStateLock state_{initial([this] { return fake_.reader(); })};
};

TEST_F(MonitorCommandsTest, RightAfterStartUpTheStatusIsStoppedAtTheStartUpTime) {
  auto payload = status();
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(write_status_payload(*payload),
            R"({"error":null,"platform":"linux","status":"stopped","updatedAt":1700000000123})");
  EXPECT_TRUE(statuses_sent().empty()) << "a status query sends nothing";
}

TEST_F(MonitorCommandsTest, AStartRunsTheMonitorAndSendsTheStartedStatus) {
  const auto before = base::now_unix_millis();
  // Zoom is chosen twice on purpose: the stored selection must keep both the order and the repeat.
  auto payload = start({Id::zoom, Id::teams, Id::zoom});
  ASSERT_TRUE(payload.has_value()) << payload.error();
  EXPECT_EQ(payload->status, MeetingMonitorStatus::Started);
  EXPECT_EQ(payload->error, std::nullopt);
  EXPECT_GE(payload->updated_at, before);
  // Comparing the whole list shows that exactly one status was sent and that it equals the reply,
  // time included.
  EXPECT_EQ(statuses_sent(), std::vector<std::string>{write_status_payload(*payload)});
  auto locked = state_.lock();
  EXPECT_EQ((*locked)->selected_applications, (std::vector<Id>{Id::zoom, Id::teams, Id::zoom}));
  EXPECT_TRUE((*locked)->runtime->running());
}

// A start while the monitor already runs is not an error: it replaces the selection and announces
// "started" again.
TEST_F(MonitorCommandsTest, TwoStartsInARowEachSendOneStatusAndKeepTheSecondSelection) {
  ASSERT_TRUE(start({Id::zoom}).has_value());
  ASSERT_TRUE(start({Id::slack, Id::lark}).has_value());
  const auto sent = statuses_sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& payload : sent) EXPECT_NE(payload.find(R"("status":"started")"), std::string::npos) << payload;
  EXPECT_EQ((*state_.lock())->selected_applications, (std::vector<Id>{Id::slack, Id::lark}));
}

TEST_F(MonitorCommandsTest, AnEmptySelectionIsAcceptedAndStartsTheMonitor) {
  auto payload = start({});
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(payload->status, MeetingMonitorStatus::Started);
  EXPECT_TRUE((*state_.lock())->runtime->running());
}

TEST_F(MonitorCommandsTest, AStopWithNothingRunningSetsStoppedClearsTheErrorAndSendsIt) {
  {
    // The block releases the guard before stop() takes the same lock. The state is set to a
    // failure by hand, so that clearing the error is visible although nothing runs.
    auto locked = state_.lock();
    (*locked)->status = MeetingMonitorStatus::Failed;
    (*locked)->last_error = "meeting monitor thread panicked";
    (*locked)->selected_applications = {Id::voov};
  }
  auto payload = stop();
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(payload->status, MeetingMonitorStatus::Stopped);
  EXPECT_EQ(payload->error, std::nullopt);
  EXPECT_GT(payload->updated_at, kStartedAt);
  EXPECT_EQ(statuses_sent(), std::vector<std::string>{write_status_payload(*payload)});
  EXPECT_EQ((*state_.lock())->selected_applications, std::vector<Id>{Id::voov}) << "a stop keeps the selection";
  EXPECT_TRUE(reported().empty());
}

TEST_F(MonitorCommandsTest, AStopEndsTheRunningMonitor) {
  ASSERT_TRUE(start({Id::zoom}).has_value());
  auto payload = stop();
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(payload->status, MeetingMonitorStatus::Stopped);
  EXPECT_FALSE((*state_.lock())->runtime->running());
  EXPECT_EQ(statuses_sent().size(), 2u);
}

// A monitor thread that ends by an exception makes the next start fail in
// its stop of the old thread.
TEST_F(MonitorCommandsTest, AFailedStartLeavesFailedWithItsTextUntilTheNextSuccessfulStart) {
  (*state_.lock())->runtime = std::make_shared<MeetingMonitorRuntime>(
      []() -> std::unique_ptr<platform::audio_sessions::AudioSessions> { throw std::runtime_error("broken"); });
  // This start succeeds because the factory throws on the monitor's thread, not in the call. The
  // failure surfaces only when the next start has to stop that thread.
  ASSERT_TRUE(start({Id::zoom}).has_value());
  auto failed = start({Id::teams});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "meeting monitor thread panicked");
  const auto sent = statuses_sent();
  ASSERT_EQ(sent.size(), 2u);
  // Only the beginning is compared, since updatedAt follows and differs with each run.
  EXPECT_TRUE(sent[1].starts_with(R"({"error":"meeting monitor thread panicked","platform":"linux","status":"failed",)"))
      << sent[1];
  EXPECT_EQ(reported(), std::vector<std::string>{"start_meeting_monitor: meeting monitor thread panicked"});
  // Asked twice to show that reading the status does not clear the error.
  for (int i = 0; i < 2; ++i) {
    auto now = status();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->status, MeetingMonitorStatus::Failed);
    EXPECT_EQ(now->error, "meeting monitor thread panicked");
  }
  EXPECT_EQ((*state_.lock())->selected_applications, std::vector<Id>{Id::teams}) << "kept after a failed start";

  // The failed start has already dealt with the broken thread, so nothing old is left to fail. The
  // new thread meets the same throwing factory, but that does not show in this reply.
  auto again = start({Id::teams});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status, MeetingMonitorStatus::Started);
  EXPECT_EQ(again->error, std::nullopt);
}

TEST_F(MonitorCommandsTest, AFailedStopIsFailedWithItsTextAndReportedOnce) {
  (*state_.lock())->runtime = std::make_shared<MeetingMonitorRuntime>(
      []() -> std::unique_ptr<platform::audio_sessions::AudioSessions> { throw std::runtime_error("broken"); });
  // As above, the start itself succeeds; the thread's exception comes to light in the stop.
  ASSERT_TRUE(start({Id::zoom}).has_value());
  auto failed = stop();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "meeting monitor thread panicked");
  EXPECT_EQ((*status()).status, MeetingMonitorStatus::Failed);
  EXPECT_EQ(reported(), std::vector<std::string>{"stop_meeting_monitor: meeting monitor thread panicked"});
  // One "started" and one "failed": a failed stop is announced to the windows as well.
  EXPECT_EQ(statuses_sent().size(), 2u);
}

TEST_F(MonitorCommandsTest, APoisonedLockChangesNothingSendsNothingAndEachCommandReportsItOnce) {
  poison_state();
  const std::string text = "meeting monitor state lock poisoned";
  // Each call returns the text as its error, and the reports further down show that each was
  // queued once under its own command name, in the order of the calls.
  EXPECT_EQ(start({Id::zoom}), std::unexpected(text));
  EXPECT_EQ(stop(), std::unexpected(text));
  EXPECT_EQ(status(), std::unexpected(text));
  EXPECT_TRUE(statuses_sent().empty());
  EXPECT_EQ(reported(), (std::vector<std::string>{"start_meeting_monitor: " + text,
                                                          "stop_meeting_monitor: " + text,
                                                          "get_meeting_monitor_status: " + text}));
  // Needed before the state is looked at again: while poisoned, lock() gives an error, and both
  // the next line and the fixture's destructor use its value unchecked.
  state_.clear_poison();
  EXPECT_FALSE((*state_.lock())->runtime->running()) << "the poisoned start started nothing";
}

TEST_F(MonitorCommandsTest, TheAuditAsksForNoPermission) {
  const auto before = base::now_unix_millis();
  const auto audit = meeting_monitor_permissions_audit();
  EXPECT_TRUE(audit.items.empty());
  EXPECT_EQ(audit.platform, "linux");
  EXPECT_GE(audit.updated_at, before);
}

TEST_F(MonitorCommandsTest, OpeningTheSettingsStartsTheSoundSettingsWhateverTheKind) {
  TempDir dir;
  const auto tool = dir / std::string(kSettingsProgram);
  testing_support::write_text(tool, "#!/bin/sh\necho \"$@\" >> '" + (dir / "opened").string() + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // The temporary folder comes first so that the script is found before an installed program of
  // the same name.
  ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
  for (const char* kind : {"microphone", "systemAudio", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(meeting_monitor_open_settings(kind, *sentry_).has_value());
  }
  // The program is started without waiting for it, so the file may be incomplete when the calls
  // return; the test polls until all three lines are there.
  EXPECT_TRUE(testing_support::eventually(
      [&] { return testing_support::read_text(dir / "opened") == "sound\nsound\nsound\n"; }));
  EXPECT_TRUE(reported().empty());
}

TEST_F(MonitorCommandsTest, OpeningTheSettingsWithoutTheProgramFailsWithTheSystemsTextAndIsReported) {
  TempDir empty;
  // PATH holds just an empty folder, so the lookup fails even on a machine that has the settings
  // program.
  ScopedEnv path("PATH", empty.path().string());
  auto opened = meeting_monitor_open_settings("microphone", *sentry_);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "open permission settings failed: No such file or directory (os error 2)");
  EXPECT_EQ(reported(), std::vector<std::string>{"open_meeting_monitor_permission_settings: " + opened.error()});
}

TEST_F(MonitorCommandsTest, TheInstalledListOnAMachineWithoutMeetingApplicationsIsEmpty) {
  TempDir empty;
  // The scan's data folders and both Flatpak folders are pointed at paths that do not exist, so
  // applications installed on the test machine cannot appear in the result.
  ScopedEnv home("XDG_DATA_HOME", (empty / "home").string());
  ScopedEnv dirs("XDG_DATA_DIRS", (empty / "share").string());
  ScopedEnv user("FLATPAK_USER_DIR", (empty / "flatpak").string());
  ScopedEnv system("FLATPAK_SYSTEM_DIR", (empty / "flatpak-system").string());
  const auto before = base::now_unix_millis();
  const auto installed = meeting_monitor_installed_apps(*sentry_);
  EXPECT_TRUE(installed.application_ids.empty());
  EXPECT_EQ(installed.platform, "linux");
  EXPECT_GE(installed.updated_at, before);
}

}  // namespace
}  // namespace tavro::meeting_monitor
