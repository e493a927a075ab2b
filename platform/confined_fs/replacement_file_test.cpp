/*
 * Exercises a replacement from creation to commit or destruction, on real folders. The fixture
 * builds a confined root with a folder inside it and a sibling folder outside holding one file,
 * which shows whether a write escaped. Counting the entries of a folder reveals temporaries left
 * behind.
 */
#include "platform/confined_fs/replacement_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A short write fails the check too. The assertion returns from this helper only, so the calling
// test runs on.
void write_bytes(int fd, std::string_view text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root/sub");
    fs::create_directories(dir_ / "outside");
    write_text(dir_ / "outside/secret.txt", "secret");
    // The root is opened after its folders exist, and root_ is optional because it can only be
    // filled here, once open() has succeeded.
    auto root = ConfinedRoot::open(dir_ / "root");
    ASSERT_TRUE(root.has_value());
    root_.emplace(std::move(*root));
  }
  TempDir dir_;
  std::optional<ConfinedRoot> root_;
};

TEST_F(ReplacementFileTest, ACommitPutsTheNewBytesInTheFinalPlaceInOneStep) {
  write_text(dir_ / "root/sub/a.txt", "old");
  auto file = ReplacementFile::create(*root_, "sub/a.txt");
  ASSERT_TRUE(file.has_value()) << file.error().message();
  EXPECT_TRUE(file->temporary_name().starts_with(".a.txt.")) << file->temporary_name();
  EXPECT_TRUE(file->temporary_name().ends_with(".tmp")) << file->temporary_name();
  // The kernel's name for a folder has its links resolved, hence the canonical form on the other
  // side.
  EXPECT_EQ(file->folder_path().value(), fs::canonical(dir_ / "root/sub"));
  write_bytes(file->fd(), "new bytes");
  EXPECT_EQ(read_text(dir_ / "root/sub/a.txt"), "old") << "a reader sees the old file until the commit";
  ASSERT_TRUE(file->commit().has_value());
  EXPECT_EQ(read_text(dir_ / "root/sub/a.txt"), "new bytes");
  EXPECT_EQ(entries(dir_ / "root/sub"), 1u) << "no temporary is left";
}

TEST_F(ReplacementFileTest, ALinkAtTheFinalNameIsReplacedNeverFollowed) {
  fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "root/sub/a.txt");
  // The path is given in absolute form here, while the other tests pass it relative to the root.
  auto file = ReplacementFile::create(*root_, dir_ / "root/sub/a.txt");
  ASSERT_TRUE(file.has_value());
  write_bytes(file->fd(), "mine");
  ASSERT_TRUE(file->commit().has_value());
  EXPECT_FALSE(fs::is_symlink(dir_ / "root/sub/a.txt"));
  EXPECT_EQ(read_text(dir_ / "root/sub/a.txt"), "mine");
  EXPECT_EQ(read_text(dir_ / "outside/secret.txt"), "secret");
}

TEST_F(ReplacementFileTest, AFolderThatLeadsOutIsRefusedAndAnUncommittedFileLeavesNothing) {
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root/out");
  EXPECT_EQ(ReplacementFile::create(*root_, "out/new.txt").error(), ConfinedError::outside_root);
  // The one entry is secret.txt, so the refused create() left no temporary outside.
  EXPECT_EQ(entries(dir_ / "outside"), 1u);
  {
    auto file = ReplacementFile::create(*root_, "sub/b.txt");
    ASSERT_TRUE(file.has_value());
    write_bytes(file->fd(), "half");
    // The one entry is the temporary: b.txt itself does not exist before a commit.
    EXPECT_EQ(entries(dir_ / "root/sub"), 1u);
  }
  // Leaving the block ran the destructor, which removed the half-written temporary.
  EXPECT_EQ(entries(dir_ / "root/sub"), 0u);
}

}  // namespace
}  // namespace tavro::platform
