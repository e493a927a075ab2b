/*
 * Drives the shortcut functions through a test shell whose global-shortcut service grabs keys from
 * a fake grabber. The fixture keeps a plain pointer to that fake, through which tests make grabs
 * or ungrabs fail and send key presses. Outcomes are read in three places: the stored
 * registration, the combinations the fake holds and the events the shell recorded. The failure
 * tests check that state and service still agree after a refused step.
 */
#include "shortcut/recording_shortcut.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/testing/fake_key_grabber.h"
#include "shell/services/global_shortcut.h"
#include "shell/test_shell.h"

namespace tavro::shortcut {
namespace {

using platform::KeyState;
using platform::parse_accelerator;
using Registration = RecordingShortcutRegistration;

class RecordingShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::Builder builder;
    builder.service(std::make_unique<shell::services::GlobalShortcutService>(
        [this]() -> std::expected<std::unique_ptr<platform::KeyGrabber>, std::string> {
          auto grabber = std::make_unique<platform::testing::FakeKeyGrabber>();
          // The pointer is taken before ownership leaves with the return. It must not be used once
          // the service that receives the grabber is gone.
          grabber_ = grabber.get();
          return grabber;
        }));
    auto built = shell::TestShell::build(std::move(builder), shell::Context{}, shell::ShellPaths{"/nonexistent", "/nonexistent/l"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    // The window starts hidden, so a press has something to bring back. Its label must be the one
    // bring_main_window_to_front looks up.
    auto main = shell_->create_window(shell::WindowSpec{.label = "main-page", .title = "Tavro", .visible = false});
    ASSERT_TRUE(main.has_value());
  }

  std::expected<Registration, std::string> reg(std::string accelerator, std::string label) {
    return recording_shortcut_register(*shell_, state_, {std::move(accelerator), std::move(label)});
  }
  // Dereferences the result unchecked, so it is only for a state whose lock still works; the
  // poisoned case calls recording_shortcut_registration itself.
  Registration stored() { return *recording_shortcut_registration(state_); }
  // Presses and releases `accelerator`; the payloads of the events it sent.
  std::vector<std::string> press(const char* accelerator) {
    // Events sent before this call are skipped by count: with two already recorded, the loop
    // starts at index 2.
    const std::size_t before = shell_->events().size();
    grabber_->key(*parse_accelerator(accelerator), KeyState::Pressed);
    // The release is part of every press here, so an event wrongly sent for it would show up as a
    // second payload.
    grabber_->key(*parse_accelerator(accelerator), KeyState::Released);
    std::vector<std::string> payloads;
    const auto events = shell_->events();
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event, "recording-shortcut-triggered");
      payloads.push_back(events[i].payload_json);
    }
    return payloads;
  }

  platform::testing::FakeKeyGrabber* grabber_ = nullptr;
  std::unique_ptr<shell::TestShell> shell_;
  RecordingShortcutState state_;
};

TEST_F(RecordingShortcutTest, RegisteringTrimsBothTextsStoresAndGrabsThem) {
  const Registration expected{"CommandOrControl+Shift+R", "Ctrl Shift R", true};
  // The blanks around the texts include an ideographic space, a newline and a tab, so trimming
  // only plain spaces would fail.
  EXPECT_EQ(reg("\u3000 CommandOrControl+Shift+R \n", " Ctrl Shift R\t"), expected);
  EXPECT_EQ(stored(), expected);
  // The fake holds parsed combinations, so the stored spelling CommandOrControl+Shift+R is looked
  // up as Ctrl+Shift+R.
  EXPECT_TRUE(grabber_->grabbed.contains(*parse_accelerator("Ctrl+Shift+R")));
  EXPECT_EQ(registration_json(expected), R"({"accelerator":"CommandOrControl+Shift+R","label":"Ctrl Shift R","registered":true})");
}

TEST_F(RecordingShortcutTest, ABlankAcceleratorIsRefusedAndTheBindingKeepsWorking) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // Space, tab and no-break space: nothing is left after trimming, and the call returns before it
  // reaches the old binding.
  auto blank = reg(" \t\u00a0", "x");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error(), "recording shortcut accelerator is empty");
  EXPECT_EQ(press("Ctrl+R"), std::vector<std::string>{R"({"accelerator":"Ctrl+R","label":"R"})"});
}

TEST_F(RecordingShortcutTest, TheSameAcceleratorWithAnotherLabelStoresTheLabelAndTheEventCarriesIt) {
  ASSERT_TRUE(reg("Ctrl+R", "old").has_value());
  // Only the label differs, so the shortcut path for an unchanged binding does not apply and the
  // callback holding "old" has to be replaced.
  EXPECT_EQ(reg("Ctrl+R", "new"), (Registration{"Ctrl+R", "new", true}));
  EXPECT_EQ(stored(), (Registration{"Ctrl+R", "new", true}));
  EXPECT_EQ(press("Ctrl+R"), std::vector<std::string>{R"({"accelerator":"Ctrl+R","label":"new"})"});
}

TEST_F(RecordingShortcutTest, TheSameBindingAgainChangesNothing) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // The failure stays armed during the second call. Finding its text unchanged afterwards shows
  // that no grab used it up.
  grabber_->fail_grab = "must not be grabbed again";
  EXPECT_EQ(reg("Ctrl+R", "R"), (Registration{"Ctrl+R", "R", true}));
  EXPECT_EQ(grabber_->fail_grab, "must not be grabbed again");
}

TEST_F(RecordingShortcutTest, ANewAcceleratorReplacesTheOldOne) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  ASSERT_TRUE(reg("Alt+F9", "F9").has_value());
  EXPECT_TRUE(press("Ctrl+R").empty()) << "the old combination does nothing";
  EXPECT_EQ(press("Alt+F9"), std::vector<std::string>{R"({"accelerator":"Alt+F9","label":"F9"})"});
}

TEST_F(RecordingShortcutTest, AStoredAcceleratorTheServiceNoLongerHoldsIsRegisteredAfresh) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  auto* service = dynamic_cast<shell::services::GlobalShortcutService*>(shell_->service("global-shortcut"));
  // Removes the combination behind the state's back. The state still names Ctrl+R, so only the
  // is_registered test tells the next call that there is work to do.
  ASSERT_TRUE(service->unregister("Ctrl+R").has_value());
  EXPECT_EQ(reg("Ctrl+R", "R"), (Registration{"Ctrl+R", "R", true}));
  EXPECT_TRUE(service->is_registered("Ctrl+R"));
}

TEST_F(RecordingShortcutTest, AFailedReRegistrationPutsThePreviousBindingBack) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // The failure meets the grab of Alt+F9 only. The grab that puts Ctrl+R back comes after it and
  // must succeed for the last two checks to hold.
  grabber_->fail_grab = "another program holds this key combination";
  auto failed = reg("Alt+F9", "F9");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "register recording shortcut failed: another program holds this key combination");
  EXPECT_EQ(stored(), (Registration{"Ctrl+R", "R", true}));
  EXPECT_EQ(press("Ctrl+R"), std::vector<std::string>{R"({"accelerator":"Ctrl+R","label":"R"})"});
}

TEST_F(RecordingShortcutTest, WhenThePreviousBindingCannotComeBackNoneIsStored) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  grabber_->fail_grab = "the X server refused the key grab (error 2)";
  // One failure for Alt+F9 and one for putting Ctrl+R back. With both refused, the state must be
  // emptied.
  grabber_->fail_grab_times = 2;
  ASSERT_FALSE(reg("Alt+F9", "F9").has_value());
  EXPECT_EQ(stored(), Registration{});
  EXPECT_TRUE(grabber_->grabbed.empty());
}

TEST_F(RecordingShortcutTest, AnUnparsableAcceleratorFailsWithTheParseError) {
  // No binding was stored before, so there is nothing to put back and the state stays empty.
  auto failed = reg("Ctrl+Nope", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "register recording shortcut failed: accelerator \"Ctrl+Nope\": \"Nope\" is not a key");
  EXPECT_EQ(stored(), Registration{});
}

TEST_F(RecordingShortcutTest, AFailedUnregisterOfTheOldBindingChangesNothing) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // Removing Ctrl+R fails before Alt+F9 is tried, which is why the error below starts with
  // "unregister" and not "register".
  grabber_->fail_ungrab = "X connection lost";
  auto failed = reg("Alt+F9", "F9");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "unregister recording shortcut failed: X connection lost");
  EXPECT_EQ(stored(), (Registration{"Ctrl+R", "R", true}));
}

TEST_F(RecordingShortcutTest, ClearingRemovesTheBindingAndAnswersTheEmptyRegistration) {
  // Clearing with nothing stored is a success, not an error.
  EXPECT_EQ(recording_shortcut_clear(*shell_, state_), Registration{});
  EXPECT_EQ(registration_json(Registration{}), R"({"accelerator":null,"label":null,"registered":false})");
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  EXPECT_EQ(recording_shortcut_clear(*shell_, state_), Registration{});
  EXPECT_EQ(stored(), Registration{});
  EXPECT_TRUE(press("Ctrl+R").empty());
}

TEST_F(RecordingShortcutTest, AFailedClearKeepsTheBinding) {
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // The service refuses the removal, so the step that empties the state is not reached.
  grabber_->fail_ungrab = "X connection lost";
  auto failed = recording_shortcut_clear(*shell_, state_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "unregister recording shortcut failed: X connection lost");
  EXPECT_EQ(stored(), (Registration{"Ctrl+R", "R", true}));
}

TEST_F(RecordingShortcutTest, APressBringsTheHiddenMainWindowBackWithoutItsTaskbarEntry) {
  auto* main = shell_->test_window("main-page");
  ASSERT_TRUE(main->set_skip_taskbar(true).has_value());
  // Drops what the setup did to the window, so that the list compared below holds the calls of the
  // press alone.
  main->operations.clear();
  ASSERT_TRUE(reg("Ctrl+R", "R").has_value());
  // The release is sent alone and first, while the event list is still empty; after a press its
  // silence could not be told apart so plainly.
  grabber_->key(*parse_accelerator("Ctrl+R"), KeyState::Released);
  EXPECT_TRUE(shell_->events().empty()) << "a release sends nothing";
  grabber_->key(*parse_accelerator("Ctrl+R"), KeyState::Pressed);
  EXPECT_EQ(main->operations, (std::vector<std::string>{"show", "unminimize", "focus"}));
  EXPECT_TRUE(main->spec().skip_taskbar);
  ASSERT_EQ(shell_->events().size(), 1u);
  EXPECT_EQ(shell_->events()[0].payload_json, R"({"accelerator":"Ctrl+R","label":"R"})");
}

TEST_F(RecordingShortcutTest, APoisonedStateIsReportedByEveryBody) {
  try {
    // The exception leaves the block while the guard is alive, so the lock is released by
    // unwinding. That is what poisons the state for later callers.
    auto guard = state_.binding.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  // The accelerator is not blank, since the blank check comes before the state is read and would
  // give another error.
  for (const auto& result : {reg("Ctrl+R", "R"), recording_shortcut_clear(*shell_, state_),
                             recording_shortcut_registration(state_)}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "recording shortcut state poisoned");
  }
}

}  // namespace
}  // namespace tavro::shortcut
