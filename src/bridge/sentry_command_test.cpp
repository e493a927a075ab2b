// "send_sentry_event" through the dispatcher, with the real crash-report
// client sending to an endpoint on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/json_quote.h"
#include "bridge/testing/bridge_shell.h"
#include "json/writer.h"
#include "sentry/client.h"
#include "tests/fakes/sentry_receiver.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using testing_support::BridgeShell;
using testing_support::error_text;

// The event travels as JSON text inside JSON: the arguments are an object whose `eventJson` is a
// string. The event `{"a":1}` becomes `{"eventJson":"{\"a\":1}"}`, so it is parsed twice, first as
// an argument and then as an event.
std::string event_args(std::string_view event_json) {
  return R"({"eventJson":)" + base::json_quoted(event_json) + "}";
}

// The member order matters. The constructor builds `bridge_` from runtime(), which reads
// `receiver_` and `dir_`, so both must be declared before it. Destruction runs the other way, so
// the shell goes while the endpoint and the folder still exist.
class SentryEventCommandTest : public testing::Test {
 protected:
  SentryEventCommandTest() : bridge_(runtime()) {}

  sentry::SentryRuntime runtime() {
    auto config = sentry::sentry_runtime_config();
    // The default configuration is kept except for these two fields, which send events to the
    // local receiver and keep crash files in the test's own folder.
    config.dsn = receiver_.dsn();
    config.crash_folder = dir_ / "crash-reports";
    auto started = sentry::sentry_runtime_init(config);
    EXPECT_TRUE(started);
    return std::move(*started);
  }
  sentry::SentryRuntime& sentry() { return bridge_.shell().state().get<sentry::SentryRuntime>(); }
  // Flushes and closes the client, so that what was sent has arrived.
  void release() { sentry::sentry_runtime_shutdown(sentry()); }
  // The client logs other lines under the same target, such as "Sentry runtime enabled=true", so
  // the lines are picked by their prefix.
  std::vector<std::string> compat_lines() const {
    std::vector<std::string> lines;
    for (const auto& line : log_.messages("tavrodesktop_lib::sentry::client"))
      if (line.starts_with("Sentry compat event queued: ")) lines.push_back(line);
    return lines;
  }

  testing_support::TempDir dir_;
  fakes::FakeSentryReceiver receiver_;
  testing_support::LogCapture log_;
  BridgeShell bridge_;
};

TEST_F(SentryEventCommandTest, APageErrorWhileReportingIsOnReachesTheEndpointOnceScrubbed) {
  // Reporting has to be switched on first; without this call nothing reaches the endpoint.
  sentry::set_sentry_enabled(sentry(), true);
  const shell::Reply reply = bridge_.call(
      "send_sentry_event",
      event_args(R"({"message":"render failed\n at /home/ana/notes.txt","filename":"/home/ana/app.js","lineno":3,)"
                 R"("colno":7,"error":"TypeError: token=abc","timestamp":"2024-01-01T00:00:00Z","stack":"x"})"));
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  // The reply only says that the capture call returned. The receiver may be read only after the
  // client is flushed, or the event could still be under way.
  release();

  ASSERT_EQ(receiver_.rejected(), 0);
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  const json::Value& e = events[0];
  EXPECT_EQ(e.find("platform")->as_string(), "javascript");
  EXPECT_EQ(e.find("level")->as_string(), "error");
  EXPECT_EQ(e.find("environment")->as_string(), "production");
  // The line break and the space after it become one space, and the path is replaced: "render
  // failed\n at /home/ana/notes.txt" gives "render failed at [redacted]".
  EXPECT_EQ(e.find("message")->as_string(), "render failed at [redacted]");
  // The whole object is compared, so this also shows that the page's `stack` and `timestamp` are
  // not copied into `extra`.
  EXPECT_EQ(json::write_value(*e.find("extra")), R"({"compatCommand":true})") << "filename names a file";
  const auto& exception = e.find("exception")->find("values")->as_array().at(0);
  // The type is not taken from the text before the colon: "TypeError: " stays part of the value.
  EXPECT_EQ(exception.find("type")->as_string(), "Error");
  EXPECT_EQ(exception.find("value")->as_string(), "TypeError: token=abc");
  EXPECT_EQ(exception.find("mechanism"), nullptr);
  const auto& frames = exception.find("stacktrace")->find("frames")->as_array();
  ASSERT_EQ(frames.size(), 1u);
  // The single frame is made from the event's own `filename`, `lineno` and `colno`, not from its
  // `stack` text.
  EXPECT_EQ(json::write_value(frames[0]), R"({"colno":7,"filename":"[redacted]","lineno":3})");
  EXPECT_EQ(e.find("tags")->find("platform")->as_string(), "native") << "the scope's tags";
  EXPECT_EQ(e.find("tags")->find("command"), nullptr);

  const auto lines = compat_lines();
  ASSERT_EQ(lines.size(), 1u);
  // Both sides are compared through a parsed id, so the check does not depend on how the log line
  // spells it.
  const auto id = sentry::Uuid::parse(lines[0].substr(std::string("Sentry compat event queued: ").size()));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->simple(), e.find("event_id")->as_string());
}

TEST_F(SentryEventCommandTest, WhileReportingIsOffTheReplyIsNullAndNothingReachesTheEndpoint) {
  const shell::Reply reply = bridge_.call("send_sentry_event", event_args(R"({"message":"m","environment":"dev"})"));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  // The line is written for the capture call, whatever the switch says, so it is no proof of
  // delivery.
  EXPECT_EQ(compat_lines().size(), 1u);
  release();
  // Envelopes are checked rather than events, so that nothing else the client might send goes
  // unnoticed.
  EXPECT_TRUE(receiver_.envelopes().empty());
}

TEST_F(SentryEventCommandTest, TheEnvironmentIsPassedOnAsSent) {
  sentry::set_sentry_enabled(sentry(), true);
  EXPECT_TRUE(bridge_.call("send_sentry_event", event_args(R"({"environment":"staging /x"})")).ok);
  release();
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  // The path-like "/x" stays, unlike a path in the message, which is replaced.
  EXPECT_EQ(events[0].find("environment")->as_string(), "staging /x");
  // An event without a message gets this default text, and one with no error or position gets no
  // exception.
  EXPECT_EQ(events[0].find("message")->as_string(), "Unknown error");
  EXPECT_EQ(events[0].find("exception"), nullptr);
}

TEST_F(SentryEventCommandTest, ATextThatIsNoEventIsRejectedAndNothingIsCapturedOrLogged) {
  sentry::set_sentry_enabled(sentry(), true);
  EXPECT_EQ(error_text(bridge_.call("send_sentry_event", event_args("hello"))),
            "JSON serialization failed: expected value at line 1 column 1");
  // The column is that of the number's last character: in `{"timestamp":1}` the brace is 1, the
  // quoted key 2 to 12, the colon 13 and the digit 14. In `{"lineno":-1}` below, the same count
  // ends at 12.
  EXPECT_EQ(error_text(bridge_.call("send_sentry_event", event_args(R"({"timestamp":1})"))),
            "JSON serialization failed: invalid type: integer `1`, expected a string at line 1 column 14");
  EXPECT_EQ(error_text(bridge_.call("send_sentry_event", event_args(R"({"lineno":-1})"))),
            "JSON serialization failed: invalid value: integer `-1`, expected u64 at line 1 column 12");
  EXPECT_TRUE(compat_lines().empty());
  release();
  EXPECT_TRUE(receiver_.events().empty()) << "no event and no command-error report";
}

// The recording client sees every capture, whatever the switch.
TEST(SentryEventCommand, NoFailureOfTheCommandIsHandedToTheCommandErrorQueue) {
  BridgeShell bridge;
  bridge.set_reporting(true);
  // The first two fail while the argument is read (key missing, then wrong type); the last two are
  // strings that fail as events.
  for (const std::string& args : {std::string("{}"), std::string(R"({"eventJson":5})"), event_args("[1]"),
                                 event_args("{} {}")}) {
    SCOPED_TRACE(args);
    EXPECT_FALSE(bridge.call("send_sentry_event", args).ok);
  }
  EXPECT_TRUE(bridge.sentry().events().empty());
  // An empty object is a valid event. Its capture shows that the recording client does see this
  // command, so the empty list above means something.
  EXPECT_TRUE(bridge.call("send_sentry_event", event_args("{}")).ok);
  ASSERT_EQ(bridge.sentry().events().size(), 1u);
  EXPECT_TRUE(bridge.sentry().reports().empty());
}

}  // namespace
}  // namespace tavro::bridge
