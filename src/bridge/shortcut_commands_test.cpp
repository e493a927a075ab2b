// The shortcut commands through the dispatcher: arguments, replies, and that
// nothing is reported. What the bindings do is src/shortcut's.
#include <gtest/gtest.h>

#include "bridge/testing/bridge_shell.h"
#include "platform/testing/fake_key_grabber.h"
#include "shell/services/global_shortcut.h"

namespace tavro::bridge {
namespace {

using testing_support::error_text;

// The service is given a function that makes its key grabber. Handing out the fake one keeps these
// tests from taking real keys on the machine that runs them.
shell::Builder with_shortcuts() {
  shell::Builder builder;
  builder.service(std::make_unique<shell::services::GlobalShortcutService>(
      []() -> std::expected<std::unique_ptr<platform::KeyGrabber>, std::string> {
        return std::make_unique<platform::testing::FakeKeyGrabber>();
      }));
  return builder;
}

class ShortcutCommandsTest : public testing::Test {
 protected:
  // Reporting is on for every test here, so an empty report list means that the command reported
  // nothing, not that the switch held it back.
  void SetUp() override { bridge_.set_reporting(true); }
  testing_support::BridgeShell bridge_{with_shortcuts()};
};

TEST_F(ShortcutCommandsTest, RegisterRepliesWithTheRegistrationAndGetReadsItBack) {
  // The accelerator is sent with a space on each side and comes back without them, so the reply
  // shows the stored form, not the text as sent.
  const shell::Reply reply = bridge_.call(
      "register_recording_shortcut", std::string(R"({"input":{"accelerator":" Ctrl+Shift+R ","label":"Record"}})"));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"accelerator":"Ctrl+Shift+R","label":"Record","registered":true})");
  // The whole reply is compared with the one from registering, so both commands must describe the
  // same state in the same form. The check after clearing does this again for the empty
  // registration.
  EXPECT_EQ(bridge_.call("get_recording_shortcut_registration", std::string("{}")).json, reply.json);
  const shell::Reply cleared = bridge_.call("clear_recording_shortcut", std::string("{}"));
  ASSERT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.json, R"({"accelerator":null,"label":null,"registered":false})");
  EXPECT_EQ(bridge_.call("get_recording_shortcut_registration", std::string("{}")).json, cleared.json);
}

TEST_F(ShortcutCommandsTest, ABodysErrorIsTheReplyAndIsNotReported) {
  // `\t` is a JSON escape here, so the accelerator is a space and a tab. Nothing is left after
  // trimming, and that counts as empty.
  EXPECT_EQ(error_text(bridge_.call("register_recording_shortcut",
                                    std::string(R"({"input":{"accelerator":" \t","label":"x"}})"))),
            "recording shortcut accelerator is empty");
  // "Ctrl" is accepted as a part; the error names just the part that failed, "Nope", after the
  // full accelerator.
  EXPECT_EQ(error_text(bridge_.call("register_recording_shortcut",
                                    std::string(R"({"input":{"accelerator":"Ctrl+Nope","label":"x"}})"))),
            "register recording shortcut failed: accelerator \"Ctrl+Nope\": \"Nope\" is not a key");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(ShortcutCommandsTest, AnInputThatIsNoRecordIsTheArgumentError) {
  EXPECT_EQ(error_text(bridge_.call("register_recording_shortcut", std::string("{}"))),
            "invalid args `input` for command `register_recording_shortcut`: command register_recording_shortcut "
            "missing required key input");
  // A missing `label` is a failure inside the record, yet it is reported against the whole `input`
  // argument. Only the prefix is compared, which leaves the wording of the inner error open.
  const std::string no_label =
      error_text(bridge_.call("register_recording_shortcut", std::string(R"({"input":{"accelerator":"F9"}})")));
  EXPECT_TRUE(no_label.starts_with("invalid args `input` for command `register_recording_shortcut`: ")) << no_label;
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

}  // namespace
}  // namespace tavro::bridge
