/*
 * Compares the device name with the trimmed output of the hostname program, so the expected value
 * comes from the machine that runs the test.
 */
#include "device/device_name.h"

#include <gtest/gtest.h>

#include "base/white_space.h"
#include "tests/support/run_command.h"

namespace tavro::device {
namespace {

TEST(DeviceName, IsWhatHostnamePrintsTrimmed) {
  const auto printed = testing_support::run_program({"/bin/hostname"});
  ASSERT_EQ(printed.exit_status, 0) << printed.output;
  const auto name = get_device_name();
  ASSERT_TRUE(name.has_value()) << name.error();
  EXPECT_EQ(*name, base::trim_unicode_white_space(printed.output));
  EXPECT_FALSE(name->empty());
}

}  // namespace
}  // namespace tavro::device
