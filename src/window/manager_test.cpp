#include "window/manager.h"

#include <gtest/gtest.h>

#include <chrono>

#include "window/build.h"
#include "window/log_target.h"
#include "window/window_from_config.h"
#include "tests/support/log_capture.h"
#include "window/testing/windows_shell.h"

namespace tavro::window {
namespace {

using namespace std::chrono_literals;
using testing_support::add_window;
using Ops = std::vector<std::string>;

const std::string target{log_target};

class WindowManagerTest : public testing::Test {
 protected:
  std::vector<std::string> log() const { return capture_.messages(target); }
  // Runs the event loop until a window with `label` exists.
  shell::TestWindow* wait_for_window(const std::string& label) {
    shell_->pump_until([&] { return shell_->test_window(label) != nullptr; }, 2s);
    return shell_->test_window(label);
  }
  // Runs the event loop until `count` records have been logged here.
  void wait_for_log(std::size_t count) {
    shell_->pump_until([&] { return log().size() >= count; }, 2s);
  }

  testing_support::LogCapture capture_;
  std::unique_ptr<shell::TestShell> shell_ = testing_support::windows_shell();
  records::WindowConfig settings_{.label = "setting-main-page", .title = "Settings", .url = "index.html#/setting"};
};

TEST_F(WindowManagerTest, AnOpenWindowIsGivenItsOptionsFocusedThenShownAndLoggedInOrder) {
  auto& window = add_window(*shell_, "setting-main-page");
  settings_.tool_window = true;
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  EXPECT_EQ(window.operations, (Ops{"tool_window", "raise", "focus", "show"}));
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "open_window requested label=setting-main-page url=index.html#/setting desktop_shell=true "
                       "visible=true",
                       "open_window existing label=setting-main-page",
                       "open_window existing shown label=setting-main-page"}));
}

TEST_F(WindowManagerTest, AnOpenNoActivateWindowIsShownWithoutFocus) {
  auto& window = add_window(*shell_, "setting-main-page");
  settings_.no_activate = true;
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  EXPECT_EQ(window.operations, (Ops{"no_activate", "raise", "show_inactive", "raise"}));
  EXPECT_FALSE(window.focused);
}

TEST_F(WindowManagerTest, TheFirstFailureOfAnOpenWindowIsTheError) {
  auto& window = add_window(*shell_, "setting-main-page");
  window.fail_with = "window `setting-main-page` was destroyed";
  auto opened = open_window(*shell_, settings_);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "window `setting-main-page` was destroyed");
  EXPECT_EQ(log().size(), 2u) << "no shown line after a failure";
}

TEST_F(WindowManagerTest, ANewWindowIsScheduledAndBuiltAfterTheCommandReturns) {
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr) << "built inside the command";
  EXPECT_EQ(log().back(), "open_window scheduled label=setting-main-page");

  shell::TestWindow* window = wait_for_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(window->spec().decorations);
  EXPECT_EQ(window->spec().url, "index.html#/setting");
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "open_window requested label=setting-main-page url=index.html#/setting desktop_shell=true "
                       "visible=true",
                       "open_window scheduled label=setting-main-page",
                       "open_window build start label=setting-main-page",
                       "open_window build done label=setting-main-page",
                       "open_window apply chrome start label=setting-main-page",
                       "open_window apply chrome done label=setting-main-page",
                       "open_window show start label=setting-main-page",
                       "open_window show done label=setting-main-page",
                       "open_window created label=setting-main-page"}));
}

TEST_F(WindowManagerTest, AFailedDeferredBuildIsOnlyLogged) {
  shell_->fail_window_creation("the display is gone");
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  wait_for_log(5);
  const auto records = capture_.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, shell::log::Level::Error);
  EXPECT_EQ(records.back().message,
            "open_window scheduled build failed label=setting-main-page error=the display is gone");
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr);
}

TEST_F(WindowManagerTest, TheDeferredThreadOwnsItsWayToTheShellAndLogsWhenTheShellIsGone) {
  std::shared_ptr<shell::MainThreadHandle> main_thread = shell_->main_thread_handle();
  shell_.reset();
  // The thread's body, as a thread that outlived the shell runs it.
  open_window_deferred_thread(settings_, main_thread, settings_.label);
  const auto records = capture_.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, shell::log::Level::Error);
  EXPECT_EQ(records.back().message,
            "open_window schedule failed label=setting-main-page error=the event loop has ended");
}

TEST_F(WindowManagerTest, TwoRequestsForOneNewLabelBuildOneWindowAndTheSecondFocusesIt) {
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  ASSERT_TRUE(open_window(*shell_, settings_).has_value());
  shell::TestWindow* window = wait_for_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  shell_->pump_until([&] { return window->focused; }, 2s);
  const auto lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_window scheduled label=setting-main-page"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_window created label=setting-main-page"), 1);
  // The second main-thread part shows before it focuses.
  const Ops& ops = window->operations;
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ((Ops{ops.end() - 2, ops.end()}), (Ops{"show", "focus"}));
}

TEST_F(WindowManagerTest, TheRecorderBarIsBuiltHiddenStyledAndShownWithoutFocus) {
  records::WindowConfig bar{.label = "meeting-recorder-window", .title = "Recorder", .url = "index.html#/bar"};
  bar.desktop_shell = false;
  bar.no_activate = true;
  bar.tool_window = true;
  bar.always_on_top = true;
  bar.transparent = true;
  bar.decorations = false;
  bar.skip_taskbar = true;
  ASSERT_TRUE(open_window_build(*shell_, bar).has_value());
  auto* window = shell_->test_window("meeting-recorder-window");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->spec().visible) << "created hidden";
  EXPECT_EQ(window->operations, (Ops{"no_activate", "tool_window", "raise_topmost", "show_inactive", "raise_topmost"}));
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(window->focused);
}

TEST_F(WindowManagerTest, AHiddenDesktopShellWindowIsBuiltWithoutChromeAndNotShown) {
  settings_.visible = false;
  ASSERT_TRUE(open_window_build(*shell_, settings_).has_value());
  auto* window = shell_->test_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(window->operations, Ops{"decorations_off"});
  for (const auto& line : log()) EXPECT_EQ(line.find("show"), std::string::npos) << line;
}

TEST_F(WindowManagerTest, ABuildThatFailsAfterCreationDestroysTheWindowSoARetryBuildsIt) {
  settings_.desktop_shell = false;
  settings_.owner_label = "nobody";
  auto built = open_window_build(*shell_, settings_);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "owner window not found: nobody");
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr) << "the half-made window stays";

  add_window(*shell_, "nobody");
  ASSERT_TRUE(open_window_build(*shell_, settings_).has_value());
  auto* window = shell_->test_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->owner, "nobody");
  EXPECT_TRUE(window->is_visible());
}

class ForeignUrlTest : public WindowManagerTest, public testing::WithParamInterface<const char*> {};

TEST_P(ForeignUrlTest, IsRefusedAtOnceAndNothingIsScheduled) {
  settings_.url = GetParam();
  auto opened = open_window(*shell_, settings_);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "open_window refused url=" + std::string(GetParam()) +
                                ": only pages of the app can be opened (a path such as \"index.html#/setting\", "
                                "without a scheme or \"//\")");
  shell_->pump_until([] { return false; }, 20ms);
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Urls, ForeignUrlTest,
                         testing::Values("https://example.invalid/", "file:///etc/passwd", "javascript:alert(1)",
                                         "karvo://localhost/index.html", "//example.invalid/x", "\\\\host\\share",
                                         "/\\example.invalid"));

TEST_F(WindowManagerTest, PathsOfTheAppAreNoForeignUrls) {
  for (const char* url : {"index.html", "index.html#/setting", "/index.html?x=a:b", "#/recorder", "a/b:c"})
    EXPECT_EQ(foreign_url_error(url), std::nullopt) << url;
}

TEST_F(WindowManagerTest, AFailedCreationIsLoggedAndReturned) {
  shell_->fail_window_creation("no display");
  auto built = open_window_build(*shell_, settings_);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "no display");
  EXPECT_EQ(log().back(), "open_window build failed label=setting-main-page error=no display");
}

TEST_F(WindowManagerTest, ClosingAnUnknownLabelSucceedsAndAKnownOneRaisesItsCloseRequest) {
  EXPECT_TRUE(close_window(*shell_, "nobody").has_value());
  auto& window = add_window(*shell_, "setting-main-page");
  EXPECT_TRUE(close_window(*shell_, "setting-main-page").has_value());
  EXPECT_TRUE(window.closed);
  window.fail_with = "gone";
  auto closed = close_window(*shell_, "setting-main-page");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), "gone");
}

TEST_F(WindowManagerTest, HidingTheMainWindowTakesItOffTheTaskbarFirst) {
  auto hidden = hide_main_window(*shell_);
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error(), "main window not found");

  auto& main = add_window(*shell_, "main-page");
  ASSERT_TRUE(hide_main_window(*shell_).has_value());
  EXPECT_EQ(main.operations, (Ops{"skip_taskbar", "hide"}));
  EXPECT_FALSE(main.is_visible());
}

TEST_F(WindowManagerTest, AMainWindowThatCannotLeaveTheTaskbarIsNotHidden) {
  auto& main = add_window(*shell_, "main-page");
  main.fail_with = "no taskbar";
  auto hidden = hide_main_window(*shell_);
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error(), "no taskbar");
  EXPECT_TRUE(main.is_visible());
}

}  // namespace
}  // namespace tavro::window
