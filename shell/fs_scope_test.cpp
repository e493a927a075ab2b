#include "shell/fs_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shell {
namespace {

namespace fs = std::filesystem;

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tavro-fs-scope-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "drop/deep/deeper");
    fs::create_directories(root_ / "other");
    for (const char* f : {"drop/a.txt", "drop/deep/deeper/b.txt", "other/secret.txt", "single.txt"})
      std::ofstream(root_ / f) << "x";
    fs::create_directory_symlink(root_ / "other", root_ / "drop/link-out");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  FsScope scope_;
};

TEST_F(FsScopeTest, ARecursiveFolderAllowsEverythingBelowItAndNothingOutside) {
  scope_.allow_directory(root_ / "drop", true);
  EXPECT_TRUE(scope_.is_allowed(root_ / "drop/a.txt"));
  EXPECT_TRUE(scope_.is_allowed(root_ / "drop/deep/deeper/b.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "other/secret.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/../other/secret.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/link-out/secret.txt")) << "a link leads outside";
  EXPECT_FALSE(scope_.is_allowed(root_ / "dropped-not"));
}

TEST_F(FsScopeTest, AFlatFolderAllowsOnlyItsOwnEntries) {
  scope_.allow_directory(root_ / "drop", false);
  EXPECT_TRUE(scope_.is_allowed(root_ / "drop/a.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/deep/deeper/b.txt"));
}

TEST_F(FsScopeTest, AFileAllowsThatFileAlone) {
  scope_.allow_file(root_ / "single.txt");
  EXPECT_TRUE(scope_.is_allowed(root_ / "./single.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/a.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_));
}

}  // namespace
}  // namespace shell
