/*
 * Tests the file scope against a real folder tree in the temporary directory, since canonical
 * paths, links and descriptors need actual files. Each test grants something in a fresh tree and
 * then asks about paths inside and outside the grant, by path alone, through confine() and by open
 * descriptor.
 */
#include "shell/fs_scope.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace shell {
namespace {

namespace fs = std::filesystem;

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's trees.
    root_ = fs::temp_directory_path() / ("tavro-fs-scope-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "drop/deep/deeper");
    fs::create_directories(root_ / "other");
    for (const char* f : {"drop/a.txt", "drop/deep/deeper/b.txt", "other/secret.txt", "single.txt"})
      std::ofstream(root_ / f) << "x";
    // This link lies inside "drop" but leads to its sibling "other", so only resolving it shows
    // that a path through it leaves the grant.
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
  // The name begins with the same letters as "drop": matching has to go by whole path parts, not
  // by string prefix.
  EXPECT_FALSE(scope_.is_allowed(root_ / "dropped-not"));
}

TEST_F(FsScopeTest, AFlatFolderAllowsOnlyItsOwnEntries) {
  scope_.allow_directory(root_ / "drop", false);
  EXPECT_TRUE(scope_.is_allowed(root_ / "drop/a.txt"));
  // The file lies two folders further down, past the folder's own entries.
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/deep/deeper/b.txt"));
}

TEST_F(FsScopeTest, AFileAllowsThatFileAlone) {
  scope_.allow_file(root_ / "single.txt");
  EXPECT_TRUE(scope_.is_allowed(root_ / "./single.txt"));
  EXPECT_FALSE(scope_.is_allowed(root_ / "drop/a.txt"));
  // Granting a file does not grant the folder that holds it, although confine() uses that folder
  // as the root.
  EXPECT_FALSE(scope_.is_allowed(root_));
}

TEST_F(FsScopeTest, ConfineOpensBeneathTheAdmittingFolderAndAdmitsOnlyWhatItOpened) {
  // The temporary directory may itself be reached through a link, so expected roots are built from
  // the canonical form.
  const fs::path real = fs::canonical(root_);
  scope_.allow_directory(root_ / "drop", true);
  scope_.allow_file(root_ / "single.txt");
  struct Case {
    const char* name;
    fs::path path;
    std::optional<fs::path> root;  // none: refused
  };
  const Case cases[] = {
      {"a file below the folder", root_ / "drop/a.txt", real / "drop"},
      {"the folder itself", root_ / "drop", real},
      {"a file granted alone", root_ / "single.txt", real},
      {"a new name below the folder", root_ / "drop/deep/new.txt", real / "drop"},
      {"a link that leads out", root_ / "drop/link-out/secret.txt", std::nullopt},
      {"a file outside", root_ / "other/secret.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    auto confined = scope_.confine(c.path, FsScope::Access::Read);
    // This must be an ASSERT: the checks below dereference both optionals, which is only valid
    // once they agree.
    ASSERT_EQ(confined.has_value(), c.root.has_value()) << c.name;
    if (!confined) continue;
    EXPECT_EQ(confined->root.path(), *c.root) << c.name;
    // weakly_canonical accepts the case "new.txt", which does not exist; canonical would fail on
    // it.
    EXPECT_EQ(confined->path, fs::weakly_canonical(c.path)) << c.name;
  }
  // The grants above left `writable` at false, so the write list is empty and even a readable file
  // is refused.
  EXPECT_FALSE(scope_.confine(root_ / "drop/a.txt", FsScope::Access::Write).has_value()) << "read-only grant";
  auto inside = ::open((root_ / "drop/deep/deeper/b.txt").c_str(), O_RDONLY | O_CLOEXEC);
  auto outside = ::open((root_ / "other/secret.txt").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(scope_.admits_opened(inside, FsScope::Access::Read));
  EXPECT_FALSE(scope_.admits_opened(outside, FsScope::Access::Read));
  EXPECT_FALSE(scope_.admits_opened(inside, FsScope::Access::Write));
  ::close(inside);
  ::close(outside);
}

TEST_F(FsScopeTest, AFolderThatDoesNotExistYetIsConfinedToTheNearestOneAboveIt) {
  PathVariables v;
  v.app_data = root_ / "not-yet";
  FsScope scope({*PathPattern::resolve("$APPDATA/**", v)}, {*PathPattern::resolve("$APPDATA/**", v)}, {});
  // Neither "not-yet" nor "audio" exists. The search starts at the pattern's folder "not-yet",
  // fails to open it and moves one step up to the test's root.
  auto confined = scope.confine(root_ / "not-yet/audio/a.wav", FsScope::Access::Write);
  ASSERT_TRUE(confined.has_value());
  EXPECT_EQ(confined->root.path(), fs::canonical(root_));
  // Dropping "a.wav" leaves "not-yet/audio"; both levels are then made through the confined root.
  ASSERT_TRUE(confined->root.make_directory(confined->path.parent_path(), true).has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "not-yet/audio"));
}

}  // namespace
}  // namespace shell
