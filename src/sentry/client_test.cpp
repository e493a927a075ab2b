// The runtime over the real client, sending to a crash-report endpoint on
// 127.0.0.1.
#include "sentry/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "sentry/front_end_event.h"
#include "sentry/scope.h"
#include "tests/fakes/sentry_receiver.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace tavro::sentry {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSentryReceiver;

// Must equal the target in client.cpp, or log() finds no lines and the counts below come out as 0.
constexpr const char* kTarget = "tavrodesktop_lib::sentry::client";

// Gives each test its own folder, log capture and receiver. Tests that inspect what was received
// keep the runtime in an inner block: leaving it flushes and closes the client, so everything has
// been sent before the assertions run.
class SentryClientTest : public testing::Test {
 protected:
  SentryRuntimeConfig config(const std::string& dsn, std::uint64_t flush_secs = 2) {
    SentryRuntimeConfig c = sentry_runtime_config();
    c.dsn = dsn;
    // Keeps crash reports out of the real cache folder and keeps reports of earlier runs from
    // being picked up.
    c.crash_folder = dir_ / "crash-reports";
    c.flush_timeout_secs = flush_secs;
    return c;
  }
  SentryRuntime start(const std::string& dsn, std::uint64_t flush_secs = 2) {
    auto runtime = sentry_runtime_init(config(dsn, flush_secs));
    EXPECT_TRUE(runtime) << (runtime ? "" : runtime.error().debug());
    // SentryRuntime can only be moved. The emptied one inside the expected has no release flag, so
    // its destruction at the end of this function does not close the client.
    return std::move(*runtime);
  }
  std::vector<std::string> log() const { return log_.messages(kTarget); }
  // Matches by prefix because some lines end in a part that varies, such as an event id.
  std::size_t log_count(std::string_view prefix) const {
    const auto lines = log();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }

  testing_support::TempDir dir_;
  testing_support::LogCapture log_;
  FakeSentryReceiver receiver_;
};

using fakes::member_at;

std::string text_at(const json::Value& value, std::initializer_list<std::string_view> path) {
  return std::string(member_at(value, path).as_string());
}

TEST_F(SentryClientTest, AFailedCommandWhileReportingIsOnReachesTheEndpointAsOneScrubbedEvent) {
  {
    SentryRuntime runtime = start(receiver_.dsn());
    set_sentry_enabled(runtime, true);
    // The path becomes "[redacted]", each run of blanks, tabs and newlines becomes one space, and
    // the ends are trimmed, which leaves "[redacted] not found".
    sentry_command_error_queue(runtime, "start_recording", "  /home/ana/rec.wav\t not\n\nfound ");
  }  // released: flushed and closed
  ASSERT_EQ(receiver_.rejected(), 0);
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  const json::Value& e = events[0];
  EXPECT_EQ(text_at(e, {"message"}), "Karvo command failed: start_recording");
  EXPECT_EQ(text_at(e, {"level"}), "error");
  EXPECT_EQ(text_at(e, {"platform"}), "native");
  // config() replaces only the endpoint, the crash folder and the time-out, so the built-in
  // release must arrive unchanged.
  EXPECT_EQ(text_at(e, {"release"}), sentry_runtime_config().release);
  EXPECT_EQ(text_at(e, {"environment"}), "production");
  EXPECT_EQ(text_at(e, {"tags", "command"}), "start_recording");
  EXPECT_EQ(text_at(e, {"tags", "platform"}), "native");
  // The event itself never sets this tag; it comes from the scope, where sentry_runtime_init put
  // it.
  EXPECT_EQ(text_at(e, {"tags", "appVersion"}), "0.1.0");
  EXPECT_EQ(text_at(e, {"extra", "errorKind"}), "command_error");
  EXPECT_EQ(text_at(e, {"extra", "sanitizedMessage"}), "[redacted] not found");
  const auto& exceptions = member_at(e, {"exception", "values"}).as_array();
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(text_at(exceptions[0], {"type"}), "CommandError");
  EXPECT_EQ(text_at(exceptions[0], {"value"}), "[redacted] not found");
  // A command error is described by type and value alone.
  for (const char* none : {"module", "stacktrace", "mechanism"}) EXPECT_EQ(exceptions[0].find(none), nullptr) << none;
  const auto& crumbs = member_at(e, {"breadcrumbs", "values"}).as_array();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(text_at(crumbs[0], {"type"}), "error");
  EXPECT_EQ(text_at(crumbs[0], {"category"}), "native.command");
  EXPECT_EQ(text_at(crumbs[0], {"message"}), "start_recording failed");
  EXPECT_EQ(text_at(crumbs[0], {"level"}), "error");
  EXPECT_EQ(text_at(crumbs[0], {"data", "command"}), "start_recording");
  EXPECT_TRUE(member_at(crumbs[0], {"timestamp"}).is_number());
  // The capturing thread's stack is attached; the machine is described
  // without its name.
  const auto& threads = member_at(e, {"threads", "values"}).as_array();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_FALSE(member_at(threads[0], {"stacktrace", "frames"}).as_array().empty());
  EXPECT_EQ(text_at(e, {"contexts", "os", "name"}), "Linux");
  EXPECT_NE(e.find("contexts")->find("device"), nullptr);
  for (const char* none : {"server_name", "user", "request"}) EXPECT_EQ(e.find(none), nullptr) << none;
  for (const auto& image : member_at(e, {"debug_meta", "images"}).as_array())
    EXPECT_FALSE(text_at(image, {"code_file"}).starts_with("/")) << "module paths are scrubbed";

  const auto lines = log();
  const std::string queued = "Sentry command error queued command=start_recording eventId=";
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(queued); });
  ASSERT_NE(line, lines.end());
  const std::string id = line->substr(queued.size());
  // The log writes the id with hyphens, 36 characters, while the event carries the simple form.
  // Parsing the logged id and printing it in that form lets the two be compared.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(Uuid::parse(id)->simple(), text_at(e, {"event_id"}));
  EXPECT_EQ(log_count("Sentry runtime flush completed=true"), 1u);

  // The run's session went with the event and ended at the release.
  const auto sessions = receiver_.sessions();
  // Two updates of one session: the first opens it and already counts the one error, the second
  // closes it as "exited". The equal sid values tie them together.
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(member_at(sessions[0], {"init"}).as_bool());
  EXPECT_EQ(member_at(sessions[0], {"errors"}).as_number().as_unsigned(), 1u);
  EXPECT_EQ(text_at(sessions[1], {"status"}), "exited");
  EXPECT_FALSE(member_at(sessions[1], {"init"}).as_bool());
  EXPECT_EQ(text_at(sessions[0], {"sid"}), text_at(sessions[1], {"sid"}));
}

// Covers the separate ways out: the command queue stops at its own test of the switch, while the
// page's event and the fatal error reach the client and are dropped by its filter.
TEST_F(SentryClientTest, NothingLeavesTheMachineWhileReportingIsOff) {
  {
    SentryRuntime runtime = start(receiver_.dsn());
    sentry_command_error_queue(runtime, "start_recording", "device busy");
    send_sentry_event_capture(*runtime.client, prepare_front_end_event({.message = "page error"}, "production"));
    sentry_capture_fatal_error(runtime, "Failed to setup app: broken");
    // Nothing is captured between on and off, so this brief switch-on must send neither an event
    // nor a session.
    set_sentry_enabled(runtime, true);
    set_sentry_enabled(runtime, false);
    sentry_command_error_queue(runtime, "stop_recording", "device busy");
  }
  EXPECT_TRUE(receiver_.envelopes().empty()) << "no events and no sessions";
  EXPECT_EQ(log_count("Sentry command error queued"), 0u);
  EXPECT_EQ(log_count("Sentry compat event queued: "), 1u) << "the page's event is built and dropped by the filter";
  EXPECT_EQ(log_count("Sentry runtime flush completed=true"), 1u);
}

// An empty text still counts as a failure: the event goes out, with the empty text as its value.
TEST_F(SentryClientTest, AnEmptyErrorTextGivesAnEmptyValue) {
  {
    SentryRuntime runtime = start(receiver_.dsn());
    set_sentry_enabled(runtime, true);
    sentry_command_error_queue(runtime, "pause_recording", "");
  }
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_at(events[0], {"extra", "sanitizedMessage"}), "");
  EXPECT_EQ(text_at(member_at(events[0], {"exception", "values"}).as_array().at(0), {"value"}), "");
}

TEST_F(SentryClientTest, ReportCommandResultQueuesOnlyAFailure) {
  {
    SentryRuntime runtime = start(receiver_.dsn());
    set_sentry_enabled(runtime, true);
    // A success comes back as it was and queues nothing, so the single event below can only be
    // from close_window.
    EXPECT_EQ(report_command_result<int>(runtime, "is_recording", 7), 7);
    const auto failed = report_command_result<void>(runtime, "close_window", std::unexpected(std::string("gone")));
    EXPECT_EQ(failed, std::unexpected(std::string("gone")));
  }
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_at(events[0], {"tags", "command"}), "close_window");
}

TEST(Scope, KeepsTheNewestBreadcrumbsAndLetsTheEventsOwnTagsWin) {
  Scope scope(100);
  // 105 breadcrumbs into room for 100 push out the five oldest, command_0 to command_4, so the
  // first one left is command_5.
  for (int i = 0; i < 105; ++i) scope.add_breadcrumb(Breadcrumb{.message = "command_" + std::to_string(i) + " failed"});
  scope.set_tag("platform", "native");
  // Clashes with the event's own "command" tag on purpose: apply must keep the event's value and
  // add only the missing "platform".
  scope.set_tag("command", "scope");
  Event event;
  event.tags = {{"command", "start_recording"}};
  scope.apply(event);
  ASSERT_EQ(event.breadcrumbs.size(), 100u);
  EXPECT_EQ(event.breadcrumbs.front().message, "command_5 failed");
  EXPECT_EQ(event.breadcrumbs.back().message, "command_104 failed");
  EXPECT_EQ(event.tags, (StringMap{{"command", "start_recording"}, {"platform", "native"}}));
}

TEST_F(SentryClientTest, SetSentryEnabledLogsEveryValueItIsGiven) {
  SentryRuntime runtime = start(receiver_.dsn());
  // The switch is already off, so neither of these calls changes it, yet each must log a line.
  set_sentry_enabled(runtime, false);
  set_sentry_enabled(runtime, false);
  set_sentry_enabled(runtime, true);
  EXPECT_TRUE(runtime.is_enabled());
  // The start-up line also ends in "enabled=false" but begins differently, so the prefix leaves it
  // out and the count stays at 2.
  EXPECT_EQ(log_count("Sentry runtime enabled=false"), 2u);
  EXPECT_EQ(log_count("Sentry runtime enabled=true"), 1u);
}

TEST_F(SentryClientTest, StartingLogsTheReleaseAndEnvironmentWithReportingOff) {
  SentryRuntime runtime = start(receiver_.dsn());
  EXPECT_FALSE(runtime.is_enabled());
  // This must be the first line under the target, so nothing may be logged there before the client
  // has started.
  EXPECT_EQ(log().at(0), "Sentry runtime initialized release=" + sentry_runtime_config().release +
                             " environment=production enabled=false");
}

// Text without a scheme, key or host gives a client that is not enabled, which sentry_runtime_init
// turns into an error. Both renderings are checked: display as a sentence, debug with the detail
// in quotes.
TEST_F(SentryClientTest, AnEndpointThatIsNoDsnFailsToStart) {
  auto c = config("crash reports please");
  auto runtime = sentry_runtime_init(c);
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error().display(), "Sentry client initialization failed: Failed to initialize Sentry runtime");
  EXPECT_EQ(runtime.error().debug(), "InitializationFailed(\"Failed to initialize Sentry runtime\")");
}

TEST_F(SentryClientTest, TheRuntimeIsReleasedOnceWhetherShutDownOrDestroyed) {
  {
    SentryRuntime runtime = start(receiver_.dsn());
    // With the destructor at the end of the block there are three attempts at release, of which
    // only the first may flush.
    sentry_runtime_shutdown(runtime);
    sentry_runtime_shutdown(runtime);
  }
  // This prefix matches either outcome, so together with the next count it shows that no
  // "completed=false" line was written.
  EXPECT_EQ(log_count("Sentry runtime flush completed="), 1u);
  EXPECT_EQ(log_count("Sentry runtime flush completed=true"), 1u);
}

TEST_F(SentryClientTest, AnEndpointThatNeverAnswersMakesTheFlushReportNotCompletedWithinItsTimeOut) {
  // Declared before the runtime so that it is destroyed after it and the connection stays open
  // through the release.
  fakes::LoopbackTcpListener silent;  // accepts, reads nothing, never answers
  SentryRuntime runtime = start("http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(silent.port()) + "/42",
                                /*flush_secs=*/1);
  set_sentry_enabled(runtime, true);
  sentry_command_error_queue(runtime, "start_recording", "device busy");
  // Waits until the client has connected, so that a send is truly under way when the flush is
  // timed.
  ASSERT_TRUE(silent.wait_for_connections(1, 10s));

  const auto flush_start = std::chrono::steady_clock::now();
  // Calls the client directly, which logs nothing and leaves the runtime's release flag unused for
  // the shutdown below.
  EXPECT_FALSE(runtime.client->flush(1s));
  const auto flush_took = std::chrono::steady_clock::now() - flush_start;
  // The lower bound shows that the flush waited its full second and did not give up early.
  EXPECT_GE(flush_took, 1s);
  EXPECT_LT(flush_took, 1s + 750ms) << "the flush ends at its time-out, not later";

  const auto release_start = std::chrono::steady_clock::now();
  // Called by hand so that it can be timed; the destructor then finds the release already done.
  sentry_runtime_shutdown(runtime);
  const auto release_took = std::chrono::steady_clock::now() - release_start;
  EXPECT_EQ(log_count("Sentry runtime flush completed=false"), 1u);
  // The flush (1 s), then the close (at most 1 s more), and no longer.
  EXPECT_LT(release_took, 2s + 750ms);
}

}  // namespace
}  // namespace tavro::sentry
