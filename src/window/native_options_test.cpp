/*
 * Runs the two functions against a test shell window and compares the operations it records, so
 * both the choice of shell calls and their order are pinned. The fixture gives each test a fresh
 * shell, one window and a config with none of the native options set, and a test then changes only
 * the fields it is about.
 */
#include "window/native_options.h"

#include <gtest/gtest.h>

#include "window/testing/windows_shell.h"

namespace tavro::window {
namespace {

using testing_support::add_window;
using Ops = std::vector<std::string>;

class NativeOptionsTest : public testing::Test {
 protected:
  // Must stay declared before window_: members are initialised in declaration order, and
  // add_window needs the shell.
  std::unique_ptr<shell::TestShell> shell_ = testing_support::windows_shell();
  shell::TestWindow& window_ = add_window(*shell_, "meeting-recorder-window");
  records::WindowConfig config_{.label = "meeting-recorder-window", .title = "t", .url = "u"};
};

TEST_F(NativeOptionsTest, WithoutNoActivateToolWindowOrOwnerNothingChangesNotEvenTheStacking) {
  // Set alone on purpose: the early return comes before raise, so no raise_topmost may be
  // recorded.
  config_.always_on_top = true;
  EXPECT_TRUE(apply_native_window_options(*shell_, window_, config_).has_value());
  EXPECT_EQ(window_.operations, Ops{});
}

TEST_F(NativeOptionsTest, TheRecorderBarNeverActivatesIsAToolWindowAndStaysOnTop) {
  config_.no_activate = true;
  config_.tool_window = true;
  config_.always_on_top = true;
  EXPECT_TRUE(apply_native_window_options(*shell_, window_, config_).has_value());
  // The flag passed to raise shows in the record: raise_topmost for always_on_top, plain raise
  // without it.
  EXPECT_EQ(window_.operations, (Ops{"no_activate", "tool_window", "raise_topmost"}));
}

TEST_F(NativeOptionsTest, AnOwnerIsFoundByLabelAndTheWindowIsRaisedAmongOrdinaryWindows) {
  // The owner has to exist before the options are applied, since it is looked up by label at that
  // moment.
  add_window(*shell_, "main-page");
  config_.owner_label = "main-page";
  EXPECT_TRUE(apply_native_window_options(*shell_, window_, config_).has_value());
  EXPECT_EQ(window_.owner, "main-page");
  EXPECT_EQ(window_.operations, (Ops{"owner", "raise"}));
}

TEST_F(NativeOptionsTest, AMissingOwnerFailsAfterTheStylesAndBeforeTheStacking) {
  config_.no_activate = true;
  config_.owner_label = "nobody";
  auto applied = apply_native_window_options(*shell_, window_, config_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "owner window not found: nobody");
  // The no_activate set before the failed lookup stays in place, and no raise follows it.
  EXPECT_EQ(window_.operations, Ops{"no_activate"});
}

TEST_F(NativeOptionsTest, AWindowCannotOwnItself) {
  // This label does exist, so the lookup succeeds and the error comes from set_owner instead.
  config_.owner_label = "meeting-recorder-window";
  auto applied = apply_native_window_options(*shell_, window_, config_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "a window cannot own itself");
}

TEST_F(NativeOptionsTest, TheShellsErrorTextIsTheError) {
  config_.tool_window = true;
  window_.fail_with = "window `meeting-recorder-window` was destroyed";
  auto applied = apply_native_window_options(*shell_, window_, config_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "window `meeting-recorder-window` was destroyed");
}

TEST_F(NativeOptionsTest, AnOrdinaryShowTakesTheFocusAndANoActivateShowDoesNot) {
  EXPECT_TRUE(show_app_window(window_, config_).has_value());
  EXPECT_EQ(window_.operations, Ops{"show"});

  // Drops the recorded show, so the last comparison sees just the two inactive shows, first
  // without always_on_top and then with it.
  window_.operations.clear();
  config_.no_activate = true;
  EXPECT_TRUE(show_app_window(window_, config_).has_value());
  config_.always_on_top = true;
  EXPECT_TRUE(show_app_window(window_, config_).has_value());
  EXPECT_EQ(window_.operations, (Ops{"show_inactive", "raise", "show_inactive", "raise_topmost"}));
  EXPECT_FALSE(window_.focused);
}

TEST_F(NativeOptionsTest, AFailedShowGivesTheShellsText) {
  // With no_activate unset, the failing call is the ordinary show.
  window_.fail_with = "cannot show";
  auto shown = show_app_window(window_, config_);
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error(), "cannot show");
}

}  // namespace
}  // namespace tavro::window
