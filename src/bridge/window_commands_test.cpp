// The window commands through the dispatcher: replies, log lines and reports.
#include <gtest/gtest.h>

#include "bridge/testing/bridge_shell.h"
#include "window/log_target.h"
#include "tests/support/log_capture.h"

namespace tavro::bridge {
namespace {

using testing_support::error_text;

// The log() helper passes this to the capture, so the no-log check looks at the window module's
// target alone.
const std::string window_log{window::log_target};
constexpr const char* settings_config =
    R"({"config":{"label":"setting-main-page","title":"Settings","url":"index.html#/setting"}})";

// gtest builds a new fixture for each test, so added windows, the reporting switch and collected
// reports do not carry over. The capture is declared before the shell, hence built first and
// destroyed last, and so exists for the shell's whole life.
class WindowCommandsTest : public testing::Test {
 protected:
  std::vector<std::string> log() const { return capture_.messages(window_log); }

  testing_support::LogCapture capture_;
  testing_support::BridgeShell bridge_;
};

// What the windows do is the window module's (src/window/manager_test.cpp);
// these cases cover what the bridge adds: arguments, replies and reports.
TEST_F(WindowCommandsTest, OpenWindowOfAnOpenWindowRepliesNullAndReportsNothing) {
  // Reporting has to be on for the empty list below to prove anything: with it off, even a failed
  // command leaves no report.
  bridge_.set_reporting(true);
  bridge_.add_window("setting-main-page");
  const shell::Reply reply = bridge_.call("open_window", std::string(settings_config));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(WindowCommandsTest, OpenWindowWithoutAUsableConfigIsRejectedUnloggedAndUnreported) {
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call("open_window", std::string("{}"))),
            "invalid args `config` for command `open_window`: command open_window missing required key config");
  // Here the key is present but holds an array. Just the prefix is compared, since the rest is the
  // config reader's own wording.
  const std::string not_object = error_text(bridge_.call("open_window", std::string(R"({"config":[1]})")));
  EXPECT_TRUE(not_object.starts_with("invalid args `config` for command `open_window`: ")) << not_object;
  // The handler returns at the failed config read, before it fetches the Sentry runtime or calls
  // the window module, so nothing is left to log or report.
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(WindowCommandsTest, AFailedOpenWindowIsReportedOnceAndRejectedWithTheSameText) {
  bridge_.set_reporting(true);
  // The label matches the one in settings_config, so the command meets this window and its
  // prepared failure.
  bridge_.add_window("setting-main-page").fail_with = "window `setting-main-page` was destroyed";
  EXPECT_EQ(error_text(bridge_.call("open_window", std::string(settings_config))),
            "window `setting-main-page` was destroyed");
  const auto reports = bridge_.sentry().reports();
  // ASSERT stops the test here on a wrong count; indexing an empty list below would be undefined.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].command, "open_window");
  EXPECT_EQ(reports[0].error_text, "window `setting-main-page` was destroyed");
}

TEST_F(WindowCommandsTest, CloseWindowOfAnUnknownLabelSucceedsAndNothingIsReported) {
  bridge_.set_reporting(true);
  const shell::Reply reply = bridge_.call("close_window", std::string(R"({"label":"nobody"})"));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(WindowCommandsTest, HideMainWindowWithoutAMainWindowIsReportedOnce) {
  EXPECT_EQ(error_text(bridge_.call("hide_main_window", std::string("{}"))), "main window not found");
  // The first failure happens with reporting off. The totals of one at the end also show that it
  // was not kept back and sent once reporting came on.
  EXPECT_TRUE(bridge_.sentry().reports().empty()) << "reporting is off";
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call("hide_main_window", std::string("{}"))), "main window not found");
  EXPECT_EQ(bridge_.sentry().count("hide_main_window"), 1);
  EXPECT_EQ(bridge_.sentry().reports().size(), 1u);
}

TEST_F(WindowCommandsTest, HideMainWindowWithAMainWindowRepliesNull) {
  bridge_.add_window("main-page");
  EXPECT_EQ(bridge_.call("hide_main_window", std::string("{}")).json, "null");
}

TEST_F(WindowCommandsTest, AnErrorTextWithQuotesAndBackslashesReachesThePageUnchanged) {
  const std::string text = R"(window "main-page" at C:\Users\x refused)";
  bridge_.add_window("main-page").fail_with = text;
  const shell::Reply reply = bridge_.call("close_window", std::string(R"({"label":"main-page"})"));
  EXPECT_FALSE(reply.ok);
  // The reply is compared as raw JSON, where each quote and backslash is escaped exactly once;
  // error_text then has to give back the starting text. Escaping twice or not at all would break
  // one of the two checks.
  EXPECT_EQ(reply.json, R"("window \"main-page\" at C:\\Users\\x refused")");
  EXPECT_EQ(error_text(reply), text);
}

TEST_F(WindowCommandsTest, ExitAppRepliesNullAndExitsWithZero) {
  // The argument asks for code 3, but exit_app reads no arguments and passes a fixed 0.
  EXPECT_EQ(bridge_.call("exit_app", std::string(R"({"code":3})")).json, "null");
  EXPECT_EQ(bridge_.shell().exit_code(), 0);
}

}  // namespace
}  // namespace tavro::bridge
