/*
 * Runs the window commands against a test shell whose windows record their operations, and
 * compares those lists, the replies and the exact log text. A new window appears only when a test
 * runs the event loop, so the tests call open_window, look at the state before the build, then
 * pump until the window or a log line arrives. Some tests call open_window_build directly and so
 * bypass the thread and the checks made ahead of it. WindowRightsTest swaps in a shell with access
 * rules, and ForeignUrlTest repeats one refusal over a list of urls.
 */
#include "window/manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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
  // Holds only messages logged under `target`; tests that need the level read capture_.records()
  // instead.
  std::vector<std::string> log() const { return capture_.messages(target); }
  // Runs the event loop until a window with `label` exists.
  shell::TestWindow* wait_for_window(const std::string& label) {
    // Gives up after 2 s and then returns null, so callers check the pointer before using it.
    shell_->pump_until([&] { return shell_->test_window(label) != nullptr; }, 2s);
    return shell_->test_window(label);
  }
  // Runs the event loop until `count` records have been logged here.
  void wait_for_log(std::size_t count) {
    // A timeout is not reported here; it shows up in the caller's checks on the records.
    shell_->pump_until([&] { return log().size() >= count; }, 2s);
  }

  // Members are built in this order and destroyed in reverse, so the capture is in place for the
  // whole life of shell_.
  testing_support::LogCapture capture_;
  std::unique_ptr<shell::TestShell> shell_ = testing_support::windows_shell();
  // Fields not set here keep their defaults, which the expected log lines show as
  // desktop_shell=true and visible=true.
  records::WindowConfig settings_{.label = "setting-main-page", .title = "Settings", .url = "index.html#/setting"};
};

TEST_F(WindowManagerTest, AnOpenWindowIsGivenItsOptionsFocusedThenShownAndLoggedInOrder) {
  auto& window = add_window(*shell_, "setting-main-page");
  settings_.tool_window = true;
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  // "tool_window" and "raise" come from the native options, "focus" from set_focus and "show" from
  // show_app_window, so the list pins the order of the three calls in open_window.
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
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  // set_focus is skipped, and "show_inactive" stands where an ordinary window has "show".
  EXPECT_EQ(window.operations, (Ops{"no_activate", "raise", "show_inactive", "raise"}));
  EXPECT_FALSE(window.focused);
}

TEST_F(WindowManagerTest, TheFirstFailureOfAnOpenWindowIsTheError) {
  auto& window = add_window(*shell_, "setting-main-page");
  window.fail_with = "window `setting-main-page` was destroyed";
  auto opened = open_window(*shell_, settings_, "main-page");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "window `setting-main-page` was destroyed");
  // The two lines are "requested" and "existing"; the return on failure comes before the third.
  EXPECT_EQ(log().size(), 2u) << "no shown line after a failure";
}

TEST_F(WindowManagerTest, ANewWindowIsScheduledAndBuiltAfterTheCommandReturns) {
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  // This does not depend on the thread's timing: even if it has already posted, the closure waits
  // until the loop runs. For the same reason "scheduled" is still the last line below.
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr) << "built inside the command";
  EXPECT_EQ(log().back(), "open_window scheduled label=setting-main-page");

  shell::TestWindow* window = wait_for_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(window->spec().decorations);
  EXPECT_EQ(window->spec().url, "index.html#/setting");
  // The whole build runs inside one posted closure, so by the time the wait sees the window, the
  // lines up to "created" have been written. The first two lines come from the command and the
  // rest from the build.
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
  // The command still succeeds, because the creation failure happens after the reply.
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  // The five lines are requested, scheduled, build start, the build's own "build failed", and the
  // "scheduled build failed" line that open_window_on_main_thread adds last.
  wait_for_log(5);
  const auto records = capture_.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, shell::log::Level::Error);
  EXPECT_EQ(records.back().message,
            "open_window scheduled build failed label=setting-main-page error=the display is gone");
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr);
}

TEST_F(WindowManagerTest, TheDeferredThreadOwnsItsWayToTheShellAndLogsWhenTheShellIsGone) {
  // The handle is taken while the shell is alive and is shared, so it stays usable after the
  // reset; posting through it then returns an error.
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
  // Neither call runs the loop, so both find no window under the label and both schedule a build.
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  ASSERT_TRUE(open_window(*shell_, settings_, "main-page").has_value());
  shell::TestWindow* window = wait_for_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  // The window exists as soon as the first closure has run, which is too early to look at the
  // second. Focus is the second one's last step, so its operations are complete once the flag is
  // set.
  shell_->pump_until([&] { return window->focused; }, 2s);
  const auto lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_window scheduled label=setting-main-page"), 2);
  // One "created" for two "scheduled" shows that the second closure found the window and took the
  // existing-window branch.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_window created label=setting-main-page"), 1);
  // The second main-thread part shows before it focuses.
  const Ops& ops = window->operations;
  // Taking the last two elements needs at least two; with fewer, `ops.end() - 2` would point
  // before the start of the vector.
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
  // Called directly, so there is no thread or pumping and the result of the build itself is
  // checked.
  ASSERT_TRUE(open_window_build(*shell_, bar).has_value());
  auto* window = shell_->test_window("meeting-recorder-window");
  ASSERT_NE(window, nullptr);
  // spec() holds what the window was created with, so it stays hidden here although is_visible()
  // is true below. Creating it hidden lets the styles be applied before it is first seen.
  EXPECT_FALSE(window->spec().visible) << "created hidden";
  // With always_on_top set, both raises become "raise_topmost", on either side of the show that
  // takes no focus.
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
  // Matches "show start" as well as "show done", so the show step must not even begin.
  for (const auto& line : log()) EXPECT_EQ(line.find("show"), std::string::npos) << line;
}

// open_window would refuse this owner before scheduling anything. Calling the build directly
// reaches the later failure, as when an owner closes between the check and the build.
TEST_F(WindowManagerTest, ABuildThatFailsAfterCreationDestroysTheWindowSoARetryBuildsIt) {
  settings_.desktop_shell = false;
  settings_.owner_label = "nobody";
  auto built = open_window_build(*shell_, settings_);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "owner window not found: nobody");
  // A window left behind would hold the label, and a later open_window would then show the
  // unfinished one instead of building again.
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr) << "the half-made window stays";

  // The same config now succeeds, since the owner exists and the label is free again.
  add_window(*shell_, "nobody");
  ASSERT_TRUE(open_window_build(*shell_, settings_).has_value());
  auto* window = shell_->test_window("setting-main-page");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->owner, "nobody");
  EXPECT_TRUE(window->is_visible());
}

TEST_F(WindowManagerTest, WhatTheBuildWouldRefuseIsTheReplyAndNothingIsScheduled) {
  // Each case alters one thing in a config that is otherwise accepted. The title is 16 << 20 = 16
  // * 1048576 = 16777216 bytes, the number its error names.
  struct Case {
    std::string_view name;
    std::function<void(records::WindowConfig&)> change;
    std::string error;
  } cases[] = {
      {"a title X cannot take", [](auto& c) { c.title.assign(16 << 20, 't'); },
       "window `setting-main-page`: title of 16777216 bytes is longer than 65536"},
      {"a width X cannot take", [](auto& c) { c.width = 1e308; },
       "window `setting-main-page`: width 1e+308 is not a size from 0 to 32767"},
      {"an owner that does not exist", [](auto& c) { c.owner_label = "nobody"; }, "owner window not found: nobody"},
      {"the window as its own owner", [](auto& c) { c.owner_label = c.label; },
       "owner window not found: setting-main-page"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one case's change does not carry over into the next.
    records::WindowConfig config = settings_;
    c.change(config);
    auto opened = open_window(*shell_, config, "main-page");
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name;
    // The log record wraps the very text of the reply, so caller and log agree on the reason.
    EXPECT_EQ(log().back(), "open_window refused label=setting-main-page error=" + c.error) << c.name;
  }
  // The predicate is never true, so the loop runs for the full 20 ms. That leaves time for the
  // deferred thread's 1 ms wait and its post, had one been started by mistake.
  shell_->pump_until([] { return false; }, 20ms);
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr);
  // The word also occurs in the failure lines of open_window_on_main_thread, so those are ruled
  // out too.
  for (const auto& line : log()) EXPECT_EQ(line.find("scheduled"), std::string::npos) << line;
}

// The program's two sets in small: the main set may write files, the
// settings set may only read them.
class WindowRightsTest : public WindowManagerTest {
 protected:
  // Replaces the shell that the base fixture built. A failed ASSERT in SetUp keeps the test body
  // from running, so the tests can use shell_ without checking it.
  void SetUp() override {
    shell::Context context;
    context.identifier = "com.brantoric.tavrodesktop.test";
    const std::vector<std::string> main = {"main-page", "meeting-recorder-window"};
    // The three labels share read_file, so write_file below is the one right that tells the main
    // set from the settings window.
    context.acl.allowed["plugin:fs|read_file"] = {shell::Grant{shell::PageOrigin::Local, main, {}, {}},
                                                  shell::Grant{shell::PageOrigin::Local, {"setting-main-page"}, {}, {}}};
    context.acl.allowed["plugin:fs|write_file"] = {shell::Grant{shell::PageOrigin::Local, main, {}, {}}};
    auto built = shell::TestShell::build({}, std::move(context), shell::ShellPaths{"/nonexistent", "/nonexistent/logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }
  records::WindowConfig bar_{.label = "meeting-recorder-window", .title = "Recorder", .url = "index.html#/bar"};
};

TEST_F(WindowRightsTest, TheSettingsWindowCannotCreateAWindowOfTheMainSetAndNothingOpens) {
  // This shell starts without windows, so "main-page" too counts as a new label and goes through
  // the rights check instead of being shown.
  for (std::string label : {"meeting-recorder-window", "main-page"}) {
    bar_.label = label;
    auto opened = open_window(*shell_, bar_, "setting-main-page");
    ASSERT_FALSE(opened.has_value()) << label;
    EXPECT_EQ(opened.error(), "open_window refused label=" + label +
                                  ": the window `setting-main-page` cannot create a window that holds rights it "
                                  "does not hold");
  }
  shell_->pump_until([] { return false; }, 20ms);
  // Looks at the whole shell and not just the two labels, so a window under another name would be
  // noticed as well.
  EXPECT_TRUE(shell_->window_labels().empty());
}

TEST_F(WindowRightsTest, AWindowMayCreateLabelsWithinItsOwnRights) {
  // The pairs cover equal rights, fewer rights, and a label with no grant at all, which is within
  // what the settings window holds. The callers need no window of their own here, as only their
  // labels are compared.
  struct Case {
    std::string_view caller;
    std::string label;
  } cases[] = {
      {"main-page", "meeting-recorder-window"},
      {"meeting-recorder-window", "setting-main-page"},
      {"setting-main-page", "a-window-of-no-set"},
  };
  for (const auto& c : cases) {
    bar_.label = c.label;
    EXPECT_TRUE(open_window(*shell_, bar_, c.caller).has_value()) << c.caller << " creating " << c.label;
    // Waiting inside the loop builds each window before the next request is made.
    EXPECT_NE(wait_for_window(c.label), nullptr) << c.label;
  }
}

TEST_F(WindowRightsTest, AnExistingWindowOfTheMainSetIsShownForAnyCaller) {
  auto& main = add_window(*shell_, "main-page");
  // Hidden first, so that being visible afterwards can only come from open_window.
  ASSERT_TRUE(main.hide().has_value());
  bar_.label = "main-page";
  // The same caller and label are refused in the test above, where no such window exists; here
  // nothing is created and the rights check is not reached.
  ASSERT_TRUE(open_window(*shell_, bar_, "setting-main-page").has_value());
  EXPECT_TRUE(main.is_visible());
  EXPECT_TRUE(main.focused);
}

// A page's texts in "open_window" (the label, its owner's, the URL, and the
// calling window's label, which a page chose when it opened that window)
// reach the reply and the log as one short line: a line break writes no
// record that reads as the program's own, and 50 MB come back as a few
// hundred bytes with their length.
TEST_F(WindowRightsTest, PageTextsInRefusalsAndTheirLogLinesStayOneShortLine) {
  const std::string forged = "\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  // The line break, one byte in the page's text, is shown as a backslash and an "n".
  const std::string escaped = "\\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  // 50 << 20 is 52428800 bytes, so a text with one byte in front is reported as 52428801.
  const std::string huge(50u << 20, 'h');
  // What follows a text's first `head` bytes (`shown` as they are shown)
  // when they and then the 50 MB are cut to 256 bytes.
  auto cut = [&](const std::string& head, const std::string& shown) {
    // For the head "w" this gives "w", 255 times "h", an ellipsis (three bytes in UTF-8) and "
    // (52428801 bytes)". The 256 bytes are counted in the original text, before escaping, so a
    // head with a line break comes out one byte longer.
    return shown + std::string(256 - head.size(), 'h') + "\xE2\x80\xA6 (" + std::to_string(head.size() + huge.size()) +
           " bytes)";
  };
  // The cases put the page's text in turn into the label, the owner, the caller and the url. The
  // caller case leaves the config alone: its label belongs to the main set, and the made-up caller
  // has no grants.
  struct Case {
    std::string_view name;
    std::function<void(records::WindowConfig&)> change;
    std::string caller;
    std::string error;
    std::string logged_label;  // the label of the "refused" record, or "" when none is written
  } cases[] = {
      {"a label with a line break and an owner that does not exist",
       [&](auto& c) {
         c.label = "w" + forged;
         c.owner_label = "nobody" + forged;
       },
       "main-page", "owner window not found: nobody" + escaped, "w" + escaped},
      {"a huge label whose title X cannot take",
       [&](auto& c) {
         c.label = "w" + huge;
         c.title.assign(16 << 20, 't');
       },
       "main-page", "window `" + cut("w", "w") + "`: title of 16777216 bytes is longer than 65536", cut("w", "w")},
      {"a huge owner label", [&](auto& c) { c.owner_label = "o" + huge; }, "main-page",
       "owner window not found: " + cut("o", "o"), "meeting-recorder-window"},
      {"a caller with a line break and a huge label asking for the main set's rights", [](auto&) {},
       "s" + forged + huge,
       "open_window refused label=meeting-recorder-window: the window `" + cut("s" + forged, "s" + escaped) +
           "` cannot create a window that holds rights it does not hold",
       "meeting-recorder-window"},
      {"a huge URL with a line break", [&](auto& c) { c.url = "https:" + forged + huge; }, "main-page",
       "open_window refused url=" + cut("https:" + forged, "https:" + escaped) +
           ": only pages of the app can be opened (a path such as \"index.html#/setting\", without a scheme or "
           "\"//\")",
       ""},
  };
  for (const auto& c : cases) {
    records::WindowConfig config = bar_;
    c.change(config);
    // The capture keeps growing over the cases, so only records from this index on belong to the
    // call below.
    const std::size_t before = capture_.records().size();
    auto opened = open_window(*shell_, config, c.caller);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name;
    const auto records = capture_.records();
    ASSERT_GT(records.size(), before) << c.name;
    for (std::size_t i = before; i < records.size(); ++i) {
      EXPECT_EQ(records[i].message.find('\n'), std::string::npos) << c.name;
      // The bound leaves room for a text that appears twice. The huge label stands in both the
      // label and the error of its record, at 256 + 3 + 17 = 276 bytes each, 552 together, plus
      // the fixed words.
      EXPECT_LT(records[i].message.size(), 1024u) << c.name;
    }
    // open_window writes a "refused" record only for errors from check_new_window. A foreign url
    // returns before that, so its case has no label to compare.
    if (!c.logged_label.empty())
      EXPECT_EQ(records.back().message, "open_window refused label=" + c.logged_label + " error=" + c.error) << c.name;
  }
}

// Takes the window fixture and a url parameter, so each url runs as a test of its own with a fresh
// shell.
class ForeignUrlTest : public WindowManagerTest, public testing::WithParamInterface<const char*> {};

TEST_P(ForeignUrlTest, IsRefusedAtOnceAndNothingIsScheduled) {
  settings_.url = GetParam();
  auto opened = open_window(*shell_, settings_, "main-page");
  ASSERT_FALSE(opened.has_value());
  // The url is expected back unchanged, backslashes included; these texts are short and hold no
  // line break.
  EXPECT_EQ(opened.error(), "open_window refused url=" + std::string(GetParam()) +
                                ": only pages of the app can be opened (a path such as \"index.html#/setting\", "
                                "without a scheme or \"//\")");
  shell_->pump_until([] { return false; }, 20ms);
  EXPECT_EQ(shell_->test_window("setting-main-page"), nullptr);
}

// Covers schemes with and without "//", and urls that name a host without a scheme. Browsers read
// a backslash like a slash in web addresses, so "\\" and "/\" can lead to another host just as
// "//" does.
INSTANTIATE_TEST_SUITE_P(Urls, ForeignUrlTest,
                         testing::Values("https://example.invalid/", "file:///etc/passwd", "javascript:alert(1)",
                                         "karvo://localhost/index.html", "//example.invalid/x", "\\\\host\\share",
                                         "/\\example.invalid"));

TEST_F(WindowManagerTest, PathsOfTheAppAreNoForeignUrls) {
  // A colon alone does not make a scheme: in "/index.html?x=a:b" and "a/b:c" it follows a slash,
  // and a scheme name cannot contain one.
  for (const char* url : {"index.html", "index.html#/setting", "/index.html?x=a:b", "#/recorder", "a/b:c"})
    EXPECT_EQ(foreign_url_error(url), std::nullopt) << url;
}

TEST_F(WindowManagerTest, AFailedCreationIsLoggedAndReturned) {
  shell_->fail_window_creation("no display");
  auto built = open_window_build(*shell_, settings_);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "no display");
  // The build logs its own failure and also returns it; on the deferred path
  // open_window_on_main_thread adds a second line.
  EXPECT_EQ(log().back(), "open_window build failed label=setting-main-page error=no display");
}

TEST_F(WindowManagerTest, ClosingAnUnknownLabelSucceedsAndAKnownOneRaisesItsCloseRequest) {
  EXPECT_TRUE(close_window(*shell_, "nobody").has_value());
  auto& window = add_window(*shell_, "setting-main-page");
  EXPECT_TRUE(close_window(*shell_, "setting-main-page").has_value());
  EXPECT_TRUE(window.closed);
  // The first close only raised the request, and the label still finds the window, so the second
  // call reaches it and passes its error on.
  window.fail_with = "gone";
  auto closed = close_window(*shell_, "setting-main-page");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), "gone");
}

TEST_F(WindowManagerTest, HidingTheMainWindowTakesItOffTheTaskbarFirst) {
  // The new shell has no "main-page" window yet, so the missing-window error comes first and the
  // window is added afterwards.
  auto hidden = hide_main_window(*shell_);
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error(), "main window not found");

  auto& main = add_window(*shell_, "main-page");
  ASSERT_TRUE(hide_main_window(*shell_).has_value());
  // The order matters: hide_main_window returns at the first error, so hiding must come second for
  // a taskbar failure to leave the window on screen.
  EXPECT_EQ(main.operations, (Ops{"skip_taskbar", "hide"}));
  EXPECT_FALSE(main.is_visible());
}

TEST_F(WindowManagerTest, AMainWindowThatCannotLeaveTheTaskbarIsNotHidden) {
  auto& main = add_window(*shell_, "main-page");
  main.fail_with = "no taskbar";
  auto hidden = hide_main_window(*shell_);
  ASSERT_FALSE(hidden.has_value());
  // The text comes from set_skip_taskbar, the first call made on the window, and hide() is then
  // not reached.
  EXPECT_EQ(hidden.error(), "no taskbar");
  EXPECT_TRUE(main.is_visible());
}

}  // namespace
}  // namespace tavro::window
