// The meeting-monitor commands end to end over a private PulseAudio server:
// copies of pacat named like meeting applications play and record, the
// monitor's thread finds them, and the pages get the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/clock.h"
#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "meeting_monitor/state.h"
#include "platform/audio_sessions/pulse_sessions.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"
#include "platform/testing/named_pacat.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;
using testing_support::BridgeShell;
using testing_support::DefaultPulseServer;
using testing_support::error_text;
using platform::testing::NamedPacat;
using testing_support::PulseServer;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Drives the commands through a BridgeShell and checks what comes back: the JSON reply, the
// recorded shell events and, in some tests, the monitor's log lines. The fixture starts a
// PulseServer and hands its address to DefaultPulseServer, so that the NamedPacat streams and the
// monitor meet on one server. A typical test starts a stream, sends start_meeting_monitor, pumps
// the event loop until enough events are recorded and then compares payload fields. Event counts
// add up over a test, so a second announcement is awaited as count 2. The last fixture swaps in an
// unreachable address.
constexpr const char* kLogTarget = "tavrodesktop_lib::meeting_monitor::linux";

// Waits until the server has a stream of process `pid` (10 s at most).
bool server_has_stream_of(const PulseServer& server, pid_t pid) {
  platform::audio_sessions::PulseSessions sessions(server.address());
  // A listing that fails counts as "not yet" and is tried again, so a server that is still
  // starting does not end the wait.
  return testing_support::eventually([&] {
    auto listed = sessions.list();
    return listed && std::ranges::any_of(listed->sessions, [&](const auto& s) {
             // The stream must be active as well as listed; one that exists but is not playing or
             // recording keeps the wait going.
             return s.pid == static_cast<std::uint32_t>(pid) && s.active;
           });
  });
}

// The destructor's body runs while the members still exist, so the stop command can use the
// bridge; after it the members go in reverse order, the bridge first and the log capture last.
class MeetingMonitorCommandsTest : public testing::Test {
 protected:
  // Without an address the default server is the private one. With an address server_ is still
  // started, but the default points elsewhere.
  explicit MeetingMonitorCommandsTest(std::optional<std::string> server_address = std::nullopt)
      : default_server_(server_address ? *server_address : server_.address()) {}
  // The monitor's thread ends before the server and the environment go.
  ~MeetingMonitorCommandsTest() override { call("stop_meeting_monitor"); }

  shell::Reply call(const std::string& command, const std::string& args = "{}") { return bridge_.call(command, args); }
  // Reads the whole event record again on each call and keeps its order, so index 0 stays the
  // first event of that name. A payload that is not JSON fails the test and is left out of the
  // result.
  std::vector<json::Value> payloads(std::string_view event) {
    std::vector<json::Value> out;
    for (const auto& e : bridge_.shell().events()) {
      if (e.event != event) continue;
      auto payload = json::parse_value(e.payload_json);
      EXPECT_TRUE(payload.has_value()) << e.payload_json;
      if (payload) out.push_back(std::move(*payload));
    }
    return out;
  }
  // Runs the event loop until `event` has been sent `count` times.
  bool until_sent(std::string_view event, std::size_t count) {
    // True as soon as at least `count` events are there, so a test that needs an exact number must
    // check the size itself. Events from before the call count too.
    return bridge_.shell().pump_until([&] { return payloads(event).size() >= count; }, 10s);
  }
  std::vector<std::string> monitor_messages() const { return log_.messages(kLogTarget); }

  // Declared before the bridge, so that capturing has begun when the bridge is built and lasts
  // until after it is gone.
  testing_support::LogCapture log_;
  PulseServer server_{PulseServer::null_devices()};
  // Initialised from server_.address(), so it must stay declared after server_.
  DefaultPulseServer default_server_;
  BridgeShell bridge_;
};

// The key must be present and hold a string, since the result of find is dereferenced unchecked;
// number() below needs a present, numeric key in the same way.
std::string field(const json::Value& payload, std::string_view key) { return std::string(payload.find(key)->as_string()); }
std::uint64_t number(const json::Value& payload, std::string_view key) {
  return payload.find(key)->as_number().as_unsigned();
}

TEST_F(MeetingMonitorCommandsTest, RightAfterStartUpTheStatusIsStopped) {
  auto reply = call("get_meeting_monitor_status");
  ASSERT_TRUE(reply.ok);
  // Compared whole, updatedAt included, because nothing has started yet; the replies after a start
  // are compared up to updatedAt only.
  EXPECT_EQ(reply.json, R"({"error":null,"platform":"linux","status":"stopped","updatedAt":1700000000123})");
}

TEST_F(MeetingMonitorCommandsTest, AProgramNamedLikeZoomIsAnnouncedByTheFirstScansAndGoneWhenItEnds) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat zoom(server_, "zoom");
  // The stream must be visible before the monitor starts. Otherwise the limit of two scans below
  // would also measure how long pacat takes to connect.
  ASSERT_TRUE(server_has_stream_of(server_, zoom.pid()));

  // Taken before the start command, as the lower bound for the event's occurredAt.
  const auto before = base::now_unix_millis();
  auto started = call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom"]}})");
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_TRUE(started.json.starts_with(R"({"error":null,"platform":"linux","status":"started","updatedAt":)"))
      << started.json;
  // Checked without pumping further: the status event is already recorded when the reply has
  // arrived.
  ASSERT_EQ(payloads("meeting-monitor-status-changed").size(), 1u);

  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 1));
  const auto active = payloads("meeting-monitor-session-active")[0];
  EXPECT_EQ(field(active, "appId"), "zoom");
  EXPECT_EQ(field(active, "appName"), "Zoom");
  EXPECT_EQ(number(active, "pid"), static_cast<std::uint64_t>(zoom.pid()));
  EXPECT_EQ(field(active, "processPath"), zoom.path().string());
  EXPECT_TRUE(field(active, "sessionId").starts_with("sink-input-")) << field(active, "sessionId");
  EXPECT_GE(number(active, "occurredAt"), before);
  EXPECT_LE(number(active, "occurredAt"), base::now_unix_millis());
  // Within two scans: the first scans' lines tell which one matched.
  std::optional<std::string> first_match;
  // Messages come in the order they were logged, so the first hit is the earliest matching scan.
  // The space after "matched=1" keeps a count such as 10 from passing.
  for (const auto& line : monitor_messages())
    if (line.starts_with("[meeting-monitor] scan index=") && line.find(" matched=1 ") != std::string::npos) {
      first_match = line;
      break;
    }
  ASSERT_TRUE(first_match.has_value());
  // The space after the index matters here too: without it, scan 10 or 21 would pass as scan 1 or
  // 2.
  EXPECT_TRUE(first_match->starts_with("[meeting-monitor] scan index=1 ") ||
              first_match->starts_with("[meeting-monitor] scan index=2 "))
      << *first_match;

  // Read before the stream is stopped; read afterwards, it could be later than the event it has to
  // precede.
  const auto ended_at = base::now_unix_millis();
  zoom.stop();
  ASSERT_TRUE(until_sent("meeting-monitor-session-inactive", 1));
  const auto inactive = payloads("meeting-monitor-session-inactive")[0];
  EXPECT_EQ(field(inactive, "appId"), "zoom");
  // The inactive event repeats the pid, path and session id of the active one, although the
  // process has ended, so a page can pair the two.
  EXPECT_EQ(number(inactive, "pid"), number(active, "pid"));
  EXPECT_EQ(field(inactive, "processPath"), field(active, "processPath"));
  EXPECT_EQ(field(inactive, "sessionId"), field(active, "sessionId"));
  EXPECT_GE(number(inactive, "occurredAt"), ended_at);
  EXPECT_EQ(payloads("meeting-monitor-session-active").size(), 1u) << "announced once";
}

TEST_F(MeetingMonitorCommandsTest, ARecordingStreamOfASelectedApplicationIsASessionToo) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // Recording makes the stream a source output rather than a sink input, which is what the
  // "source-output-" prefix below shows.
  NamedPacat teams(server_, "teams-for-linux", NamedPacat::Mode::recording);
  NamedPacat other(server_, "firefox-esr");
  ASSERT_TRUE(call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom","teams"]}})").ok);
  // No wait for the streams before the start here: the event wait also covers the time pacat needs
  // to connect.
  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 1));
  const auto active = payloads("meeting-monitor-session-active");
  ASSERT_EQ(active.size(), 1u) << "the other program is no meeting application";
  // The program is called "teams-for-linux", yet the event carries the selected id "teams" and the
  // display name "Teams".
  EXPECT_EQ(field(active[0], "appId"), "teams");
  EXPECT_EQ(field(active[0], "appName"), "Teams");
  EXPECT_EQ(number(active[0], "pid"), static_cast<std::uint64_t>(teams.pid()));
  EXPECT_TRUE(field(active[0], "sessionId").starts_with("source-output-")) << field(active[0], "sessionId");
}

TEST_F(MeetingMonitorCommandsTest, APlayerOnASuspendedSinkGoesInactiveAndIsAnnouncedAgainWhenItPlays) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat slack(server_, "slack");
  ASSERT_TRUE(call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["slack"]}})").ok);
  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 1));
  // Suspending the sink leaves the process and its stream in place, so the inactive event can come
  // only from the stream no longer being active.
  ASSERT_EQ(server_.run({"pactl", "suspend-sink", "tavro_null_sink", "1"}), 0);
  ASSERT_TRUE(until_sent("meeting-monitor-session-inactive", 1));
  ASSERT_EQ(server_.run({"pactl", "suspend-sink", "tavro_null_sink", "0"}), 0);
  // The first announcement is still in the record, so the second one brings the count to 2.
  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 2));
  const auto active = payloads("meeting-monitor-session-active");
  // The stream was never closed, so it keeps its session id over the pause.
  EXPECT_EQ(field(active[1], "sessionId"), field(active[0], "sessionId"));
}

TEST_F(MeetingMonitorCommandsTest, StopEndsTheMonitorAndSendsTheStoppedStatusWithoutInactiveEvents) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  NamedPacat zoom(server_, "zoom");
  ASSERT_TRUE(call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom"]}})").ok);
  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 1));
  auto stopped = call("stop_meeting_monitor");
  ASSERT_TRUE(stopped.ok) << stopped.json;
  EXPECT_TRUE(stopped.json.starts_with(R"({"error":null,"platform":"linux","status":"stopped","updatedAt":)"))
      << stopped.json;
  const auto statuses = payloads("meeting-monitor-status-changed");
  // One status from the start and one from the stop, in that order.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(field(statuses[1], "status"), "stopped");
  // Read straight after the reply: the stop must have ended the monitor by the time it answers,
  // not some time later.
  EXPECT_FALSE(bridge_.shell().state().get<meeting_monitor::MeetingMonitorStateLock>().lock().value()->runtime->running());
  // Lets events that are still queued arrive; without it the check for no inactive events could
  // pass too early.
  bridge_.shell().pump();
  EXPECT_TRUE(payloads("meeting-monitor-session-inactive").empty());

  // A new start announces the session again.
  ASSERT_TRUE(call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom"]}})").ok);
  ASSERT_TRUE(until_sent("meeting-monitor-session-active", 2));
}

TEST_F(MeetingMonitorCommandsTest, AFailingStartIsReportedOnceByItsBodyAndRejectedWithItsText) {
  bridge_.set_reporting(true);
  auto& monitor = bridge_.shell().state().get<meeting_monitor::MeetingMonitorStateLock>();
  // The exception destroys `held` while the stack unwinds, and a lock released in that way is
  // poisoned. The empty handler just lets the test go on with the lock in that state.
  try {
    auto held = monitor.lock();
    throw std::runtime_error("left while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto reply = call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom"]}})");
  EXPECT_EQ(error_text(reply), "meeting monitor state lock poisoned");
  // Exactly one report: rejecting the call must not add a second one to the one made by the
  // command's body.
  EXPECT_EQ(bridge_.sentry().count("start_meeting_monitor"), 1);
  EXPECT_TRUE(payloads("meeting-monitor-status-changed").empty());
  // The fixture's destructor still sends stop_meeting_monitor, which should not meet a poisoned
  // lock.
  monitor.clear_poison();
}

TEST_F(MeetingMonitorCommandsTest, TheAuditHasNoItemsAndNothingIsReported) {
  // Reporting is switched on so that the empty report list at the end means something.
  bridge_.set_reporting(true);
  auto reply = call("audit_meeting_monitor_permissions");
  ASSERT_TRUE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(R"({"items":[],"platform":"linux","updatedAt":)")) << reply.json;
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(MeetingMonitorCommandsTest, OpeningTheSettingsRepliesNullForAnyKind) {
  TempDir dir;
  const auto tool = dir / "gnome-control-center";
  testing_support::write_text(tool, "#!/bin/sh\necho \"$@\" >> '" + (dir / "opened").string() + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // The test's folder comes first in PATH, so the script is found before an installed program of
  // the same name.
  ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
  // The last kind is not a known one; it must open the same sound page as the other two.
  for (const char* kind : {"microphone", "systemAudio", "anything"}) {
    SCOPED_TRACE(kind);
    auto reply = call("open_meeting_monitor_permission_settings", std::string(R"({"kind":")") + kind + "\"}");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
  }
  // The reply does not wait for the script to have written its line, hence the polling. Three
  // lines for three calls also show that each call launches the program once.
  EXPECT_TRUE(bridge_.shell().pump_until(
      [&] { return testing_support::read_text(dir / "opened") == "sound\nsound\nsound\n"; }, 10s));
}

TEST_F(MeetingMonitorCommandsTest, TheInstalledListIsTheDesktopsMeetingApplicationsInCatalogueOrder) {
  const std::string tree = std::string(TAVRO_SOURCE_DIR) + "/src/meeting_monitor/testdata/desktop";
  // The four variables together replace the user, system and Flatpak search roots, so that
  // programs installed on the machine do not change the list.
  ScopedEnv home("XDG_DATA_HOME", tree + "/home");
  ScopedEnv dirs("XDG_DATA_DIRS", tree + "/share");
  ScopedEnv user("FLATPAK_USER_DIR", tree + "/flatpak-user");
  ScopedEnv system("FLATPAK_SYSTEM_DIR", tree + "/flatpak-system");
  auto reply = call("list_installed_meeting_monitor_applications");
  ASSERT_TRUE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(
      R"({"applicationIds":["zoom","teams","slack","chrome","dingtalk","lark"],"platform":"linux","updatedAt":)"))
      << reply.json;
}

// No server answers: the monitor starts, and each scan fails with a warning
// that names the step and libpulse's text; nothing else changes.
class MeetingMonitorWithoutServerTest : public MeetingMonitorCommandsTest {
 protected:
  // The base class still runs its private server, but the monitor is directed to an address where
  // nothing listens.
  MeetingMonitorWithoutServerTest() : MeetingMonitorCommandsTest(DefaultPulseServer::unreachable()) {}
};

TEST_F(MeetingMonitorWithoutServerTest, EveryScanWarnsAndTheStatusStaysStarted) {
  auto started = call("start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom","discord"]}})");
  ASSERT_TRUE(started.ok) << started.json;
  const std::string warning =
      "[meeting-monitor] collect active sessions failed: create device enumerator failed: Connection refused";
  // Two warnings are needed: one would not show that the monitor goes on scanning after a failed
  // scan.
  ASSERT_TRUE(bridge_.shell().pump_until(
      [&] {
        auto lines = monitor_messages();
        return std::ranges::count(lines, warning) >= 2;
      },
      10s));
  const auto records = log_.records();
  for (const auto& record : records) {
    if (record.message == warning) {
      EXPECT_EQ(record.level, shell::log::Level::Warn);
    }
  }
  auto status = call("get_meeting_monitor_status");
  ASSERT_TRUE(status.ok);
  EXPECT_TRUE(status.json.starts_with(R"({"error":null,"platform":"linux","status":"started",)")) << status.json;
  EXPECT_TRUE(payloads("meeting-monitor-session-active").empty());
  // The one status event is that of the start; failed scans send none.
  EXPECT_EQ(payloads("meeting-monitor-status-changed").size(), 1u);
}

}  // namespace
}  // namespace tavro::bridge
