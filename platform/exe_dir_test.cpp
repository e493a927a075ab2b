/*
 * Checks the folder lookup against the test binary's own location and against links made in a
 * temporary folder.
 */
#include "platform/exe_dir.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

TEST(CurrentExeDir, IsTheFolderOfTheRunningTest) {
  const auto dir = current_exe_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(fs::weakly_canonical(*dir), fs::weakly_canonical(fs::path(TAVRO_BUILD_DIR) / "tests"));
}

TEST(CurrentExeDir, FailuresCarryTheFatalMessage) {
  platform::testing::TempDir dir;
  const auto missing = exe_dir_from_link(dir / "no-such-link");
  ASSERT_FALSE(missing.has_value());
  // rfind with position 0 matches only at the start, so this tests the prefix; the size check
  // below it demands some system error text after it.
  EXPECT_EQ(missing.error().rfind("Failed to get current exe path: ", 0), 0u);
  EXPECT_GT(missing.error().size(), std::string("Failed to get current exe path: ").size());

  // The target need not exist, because read_symlink returns the stored text without following it.
  fs::create_symlink("tavro-desktop", dir / "bare");
  EXPECT_EQ(exe_dir_from_link(dir / "bare").error(), "Failed to get parent directory");
}

}  // namespace
}  // namespace tavro::platform
