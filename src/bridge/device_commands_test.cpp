// The device commands through the dispatcher: each reply is its body's
// result, encoded once, and nothing is handed to the crash-report client.
#include <gtest/gtest.h>

#include <regex>

#include "base/json_quote.h"
#include "base/white_space.h"
#include "bridge/testing/bridge_shell.h"
#include "device/device_identity.h"
#include "hardware/gpu_capability.h"
#include "tests/support/run_command.h"

namespace tavro::bridge {
namespace {

class DeviceCommandsTest : public testing::Test {
 protected:
  // Reporting is on so that a report, if a command handed one over, would be recorded; with
  // reporting off, a count of zero would prove nothing.
  void SetUp() override { bridge_.set_reporting(true); }
  testing_support::BridgeShell bridge_;
};

TEST_F(DeviceCommandsTest, GetDeviceNameAnswersWhatHostnamePrints) {
  const auto printed = testing_support::run_program({"/bin/hostname"});
  ASSERT_EQ(printed.exit_status, 0) << printed.output;
  const shell::Reply reply = bridge_.call("get_device_name", std::string("{}"));
  EXPECT_TRUE(reply.ok) << reply.json;
  // The program ends its output with a newline, which the trimming removes before the text is
  // quoted. The replies are compared as JSON, so a name quoted twice would differ.
  EXPECT_EQ(reply.json, base::json_quoted(base::trim_unicode_white_space(printed.output)));
}

TEST_F(DeviceCommandsTest, GetDeviceUuidAnswersTheDeviceIdOfThisMachine) {
  const auto expected = device::get_device_uuid();
  const shell::Reply reply = bridge_.call("get_device_uuid", std::string("{}"));
  // A machine may have no identifier to give, so the body is asked directly first and the command
  // must show the same outcome, be it the value or the error text.
  EXPECT_EQ(reply.ok, expected.has_value()) << reply.json;
  if (expected) {
    EXPECT_EQ(reply.json, base::json_quoted(*expected));
    EXPECT_TRUE(std::regex_match(*expected, std::regex("^30-[a-f0-9]{32}$"))) << *expected;
  } else {
    EXPECT_EQ(testing_support::error_text(reply), expected.error());
  }
  EXPECT_EQ(bridge_.sentry().count("get_device_uuid"), 0);
}

TEST_F(DeviceCommandsTest, GetWindowsGpuCapabilityAnswersTheRecordOfThisMachine) {
  const shell::Reply reply = bridge_.call("get_windows_gpu_capability", std::string("{}"));
  EXPECT_TRUE(reply.ok);
  // The record is made a second time here, so the comparison relies on two detections on one
  // machine agreeing.
  EXPECT_EQ(reply.json, hardware::write_windows_gpu_capability(hardware::gpu_vm_detection()));
  EXPECT_TRUE(reply.json.starts_with(R"({"available":)")) << reply.json;
}

}  // namespace
}  // namespace tavro::bridge
