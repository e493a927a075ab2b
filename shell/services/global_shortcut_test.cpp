/*
 * Runs the shortcut service inside a test shell, with a fake grabber in place of the real key
 * grab. start builds the shell and keeps plain pointers to the grabber and the service; a test
 * then registers accelerators, sends key events through the fake, and compares the error texts or
 * what recorder wrote to fired_. start has to run first in a test, since both pointers are null
 * before it.
 */
#include "shell/services/global_shortcut.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_key_grabber.h"
#include "shell/test_shell.h"

namespace shell::services {
namespace {

using tavro::platform::KeyState;
using tavro::platform::parse_accelerator;

class GlobalShortcutTest : public testing::Test {
 protected:
  // An error text makes the factory fail, and grabber_ then stays null. A failed ASSERT leaves
  // start but not the test that called it.
  void start(std::string grabber_error = {}) {
    Builder builder;
    builder.service(std::make_unique<GlobalShortcutService>(
        [this, grabber_error]() -> std::expected<std::unique_ptr<tavro::platform::KeyGrabber>, std::string> {
          if (!grabber_error.empty()) return std::unexpected(grabber_error);
          auto grabber = std::make_unique<tavro::platform::testing::FakeKeyGrabber>();
          // The service takes ownership, so this pointer is good just as long as the service keeps
          // the grabber.
          grabber_ = grabber.get();
          return grabber;
        }));
    auto built = TestShell::build(std::move(builder), Context{}, ShellPaths{"/nonexistent", "/nonexistent/logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    service_ = dynamic_cast<GlobalShortcutService*>(shell_->service("global-shortcut"));
  }
  GlobalShortcutService::Handler recorder() {
    return [this](AppHandle&, const std::string& accelerator, KeyState state) {
      fired_.push_back(accelerator + (state == KeyState::Pressed ? " down" : " up"));
    };
  }

  tavro::platform::testing::FakeKeyGrabber* grabber_ = nullptr;
  std::unique_ptr<TestShell> shell_;
  GlobalShortcutService* service_ = nullptr;
  std::vector<std::string> fired_;
};

TEST_F(GlobalShortcutTest, ARegisteredCombinationIsGrabbedAndCallsItsHandlerOnPressAndRelease) {
  start();
  ASSERT_TRUE(service_->register_shortcut("CommandOrControl+Shift+R", recorder()).has_value());
  EXPECT_TRUE(service_->is_registered("ctrl+shift+KeyR")) << "the same combination in other words";
  // A third spelling parses to the same combination, yet fired_ shows the text given at
  // registration.
  EXPECT_TRUE(grabber_->key(*parse_accelerator("Ctrl+Shift+R"), KeyState::Pressed));
  EXPECT_TRUE(grabber_->key(*parse_accelerator("Ctrl+Shift+R"), KeyState::Released));
  EXPECT_EQ(fired_, (std::vector<std::string>{"CommandOrControl+Shift+R down", "CommandOrControl+Shift+R up"}));
}

TEST_F(GlobalShortcutTest, ACombinationIsRegisteredOnce) {
  start();
  ASSERT_TRUE(service_->register_shortcut("Ctrl+R", recorder()).has_value());
  auto again = service_->register_shortcut("Control+r", recorder());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "accelerator Control+r is already registered");
  // A long way of naming it is shown short.
  std::string repeated;
  // 100 times the 5 bytes of "Ctrl+" and one for "R" make 501 bytes; the error shows the first 256
  // and the total. The repeated modifiers still parse to Ctrl+R.
  for (int i = 0; i < 100; ++i) repeated += "Ctrl+";
  repeated += "R";
  auto long_again = service_->register_shortcut(repeated, recorder());
  ASSERT_FALSE(long_again.has_value());
  EXPECT_EQ(long_again.error(), "accelerator " + repeated.substr(0, 256) + "\u2026 (501 bytes) is already registered");
}

TEST_F(GlobalShortcutTest, UnregisteringReleasesTheGrabAndAnUnknownOneFails) {
  start();
  ASSERT_TRUE(service_->register_shortcut("Ctrl+R", recorder()).has_value());
  ASSERT_TRUE(service_->unregister("Ctrl+R").has_value());
  // The grab and the entry are checked apart, as unregister changes them in two steps.
  EXPECT_TRUE(grabber_->grabbed.empty());
  EXPECT_FALSE(service_->is_registered("Ctrl+R"));
  auto again = service_->unregister("Ctrl+R");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "accelerator Ctrl+R is not registered");
}

TEST_F(GlobalShortcutTest, AnUnparsableAcceleratorFailsWithTheParseErrorAndIsNeverRegistered) {
  start();
  auto registered = service_->register_shortcut("Ctrl+Nope", recorder());
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "accelerator \"Ctrl+Nope\": \"Nope\" is not a key");
  // is_registered answers false for text that does not parse, rather than reporting an error.
  EXPECT_FALSE(service_->is_registered("Ctrl+Nope"));
}

TEST_F(GlobalShortcutTest, AGrabFailureRegistersNothing) {
  start();
  grabber_->fail_grab = "another program holds this key combination";
  auto registered = service_->register_shortcut("Ctrl+R", recorder());
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "another program holds this key combination");
  // Shows that the entry is not added ahead of a successful grab.
  EXPECT_FALSE(service_->is_registered("Ctrl+R"));
}

TEST_F(GlobalShortcutTest, WithoutAGrabberTheServiceStartsAndRegistrationsFailWithItsText) {
  start("global shortcuts need an X11 display");
  ASSERT_NE(service_, nullptr);
  auto registered = service_->register_shortcut("Ctrl+R", recorder());
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "global shortcuts need an X11 display");
}

TEST_F(GlobalShortcutTest, AHandlerMayUnregisterItsOwnCombination) {
  start();
  // The handler erases its own entry while it runs, which works because fired calls a copy. The
  // accelerator it receives is the copy's text, so it stays valid after the erase.
  ASSERT_TRUE(service_->register_shortcut("F9", [this](AppHandle&, const std::string& accelerator, KeyState) {
                        EXPECT_TRUE(service_->unregister(accelerator).has_value());
                      }).has_value());
  EXPECT_TRUE(grabber_->key(*parse_accelerator("F9"), KeyState::Pressed));
  EXPECT_FALSE(service_->is_registered("F9"));
}

}  // namespace
}  // namespace shell::services
