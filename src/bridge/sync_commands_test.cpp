// "set_sentry_enabled" and "show_macos_user_notification" through the
// dispatcher.
#include <gtest/gtest.h>

#include "bridge/testing/bridge_shell.h"
#include "tests/support/log_capture.h"

namespace tavro::bridge {
namespace {

using testing_support::error_text;

// The log target of the client's own lines, used to leave out what other parts write.
const std::string sentry_log = "tavrodesktop_lib::sentry::client";

class SyncCommandsTest : public testing::Test {
 protected:
  // Reads the flag from the shell's state, not through a command, so a test sees what was really
  // stored and not just what was replied.
  bool enabled() { return bridge_.shell().state().get<sentry::SentryRuntime>().is_enabled(); }

  testing_support::BridgeShell bridge_;
  // Made after the shell, whose start-up lines are not this test's.
  testing_support::LogCapture capture_;
};

TEST_F(SyncCommandsTest, SetSentryEnabledStoresTheFlagAndLogsEachCall) {
  EXPECT_FALSE(enabled());
  EXPECT_EQ(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":true})")).json, "null");
  // The second call changes nothing but still has to log, which is why the expected list holds
  // `enabled=true` twice.
  EXPECT_EQ(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":true})")).json, "null");
  EXPECT_TRUE(enabled());
  EXPECT_EQ(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":false})")).json, "null");
  EXPECT_FALSE(enabled());
  EXPECT_EQ(capture_.messages(sentry_log), (std::vector<std::string>{"Sentry runtime enabled=true",
                                                                      "Sentry runtime enabled=true",
                                                                      "Sentry runtime enabled=false"}));
  // The line belongs to the crash-report client, not to the bridge.
  for (const auto& record : capture_.records()) {
    // The capture holds the lines of every target; only the client's are checked for their source
    // file and level.
    if (record.target != sentry_log) continue;
    EXPECT_TRUE(record.file.ends_with("src/sentry/client.cpp")) << record.file;
    EXPECT_EQ(record.level, shell::log::Level::Info);
  }
}

TEST_F(SyncCommandsTest, SetSentryEnabledWithAStringIsRejectedAndChangesNothing) {
  // The flag starts out true, so a rejected call that wrongly stored false would show below. This
  // helper sets it without a log line, which keeps the check for an empty log valid.
  bridge_.set_reporting(true);
  // The string "true" is not converted to a boolean; only a JSON true or false is accepted.
  EXPECT_EQ(error_text(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":"true"})"))),
            "invalid args `enabled` for command `set_sentry_enabled`: invalid type: string \"true\", expected a "
            "boolean");
  EXPECT_EQ(error_text(bridge_.call("set_sentry_enabled", std::string("{}"))),
            "invalid args `enabled` for command `set_sentry_enabled`: command set_sentry_enabled missing required "
            "key enabled");
  EXPECT_TRUE(enabled());
  EXPECT_TRUE(capture_.messages(sentry_log).empty());
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

// The same command fails twice, once with reporting on and once with it off. The page gets the
// same error text both times, but the count is 1, since only the first failure is reported.
TEST_F(SyncCommandsTest, TheReportingSwitchDecidesWhetherAFailureLeavesTheProcess) {
  EXPECT_EQ(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":true})")).json, "null");
  EXPECT_EQ(error_text(bridge_.call("hide_main_window", std::string("{}"))), "main window not found");
  EXPECT_EQ(bridge_.call("set_sentry_enabled", std::string(R"({"enabled":false})")).json, "null");
  EXPECT_EQ(error_text(bridge_.call("hide_main_window", std::string("{}"))), "main window not found");
  EXPECT_EQ(bridge_.sentry().count("hide_main_window"), 1);
}

TEST_F(SyncCommandsTest, ShowMacosUserNotificationAlwaysFailsAndIsNeverReported) {
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call("show_macos_user_notification", std::string(R"({"title":"t","body":"b"})"))),
            "show_macos_user_notification: not supported on this platform");
  // This call has two faults, no `title` and a `body` of the wrong type. The title is read first,
  // so its error is the reply and the body is never looked at.
  EXPECT_EQ(error_text(bridge_.call("show_macos_user_notification", std::string(R"({"body":5})"))),
            "invalid args `title` for command `show_macos_user_notification`: command show_macos_user_notification "
            "missing required key title");
  // With a valid title the check moves on to `body`, so its absence is reported instead of the
  // platform error.
  EXPECT_EQ(error_text(bridge_.call("show_macos_user_notification", std::string(R"({"title":"t"})"))),
            "invalid args `body` for command `show_macos_user_notification`: command show_macos_user_notification "
            "missing required key body");
  // Covers all three calls above: neither the platform error nor the argument errors are reported,
  // although reporting is on.
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

}  // namespace
}  // namespace tavro::bridge
