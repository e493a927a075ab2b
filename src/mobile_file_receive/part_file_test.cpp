/*
 * Runs the part file through its whole life in real temporary folders: create, write, finish, or
 * destruction without finishing. The tests put files and links in the way first, then check which
 * numbered name was chosen and that the earlier contents are unchanged. Others check that an
 * abandoned object cleans up after itself, that names leading out of the folder are refused, and
 * that free space is reported only for a folder that exists.
 */
#include "mobile_file_receive/part_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace tavro::mobile_file_receive {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// The span borrows the characters, so the text must outlive the call it is passed to.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PartFile, AFinishedFileGetsItsNameAndTheTemporaryNameIsGone) {
  TempDir dir;
  auto part = PartFile::create(dir.path(), "t1-a.m4a");
  ASSERT_TRUE(part.has_value()) << part.error();
  ASSERT_TRUE(part->write(bytes_of("hello ")));
  ASSERT_TRUE(part->write(bytes_of("world")));
  ASSERT_TRUE(part->sync());
  auto final_path = part->finish("t1-a.m4a");
  ASSERT_TRUE(final_path.has_value()) << final_path.error();
  EXPECT_EQ(*final_path, dir / "t1-a.m4a");
  EXPECT_EQ(read_text(*final_path), "hello world");
  EXPECT_FALSE(fs::exists(dir / "t1-a.m4a.part"));
}

// The plain name and number 1 are taken, so finish() settles on number 2. create() is not
// affected, since it looks only at the \".part\" names.
TEST(PartFile, AnExistingFileIsNeverReplacedNumberedNamesFollow) {
  TempDir dir;
  write_text(dir / "t1-a.m4a", "first");
  write_text(dir / "t1-a-1.m4a", "second");
  auto part = PartFile::create(dir.path(), "t1-a.m4a");
  ASSERT_TRUE(part->write(bytes_of("third")));
  auto final_path = part->finish("t1-a.m4a");
  ASSERT_TRUE(final_path.has_value());
  EXPECT_EQ(*final_path, dir / "t1-a-2.m4a");
  EXPECT_EQ(read_text(dir / "t1-a.m4a"), "first");
  EXPECT_EQ(read_text(dir / "t1-a-1.m4a"), "second");
  EXPECT_EQ(read_text(dir / "t1-a-2.m4a"), "third");
}

TEST(PartFile, AnUnfinishedFileIsRemovedWhenItGoes) {
  TempDir dir;
  {
    auto part = PartFile::create(dir.path(), "t1-a.m4a");
    ASSERT_TRUE(part->write(bytes_of("partial")));
    EXPECT_TRUE(fs::exists(dir / "t1-a.m4a.part"));
  }
  // Leaving the inner scope ran the destructor, which is what emptied the folder.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PartFile, ATakenTemporaryNameIsPassedOverNeverOpened) {
  // Another transfer's file, one a crash left, and a link planted at the next
  // name: each stays as it is, and the new file gets a name of its own.
  TempDir dir;
  write_text(dir / "t1-a.m4a.part", "another transfer's bytes");
  write_text(dir / "elsewhere", "keep me");
  fs::create_symlink(dir / "elsewhere", dir / "t1-a-1.m4a.part");
  auto part = PartFile::create(dir.path(), "t1-a.m4a");
  ASSERT_TRUE(part.has_value()) << part.error();
  // The plain temporary name is a file and number 1 is a link; both give EEXIST, so number 2 is
  // the first that opens.
  EXPECT_EQ(part->temporary_path(), dir / "t1-a-2.m4a.part");
  ASSERT_TRUE(part->write(bytes_of("new")));
  // finish() starts its own search at the plain name, so the number in the temporary name does not
  // carry over.
  EXPECT_EQ(read_text(*part->finish("t1-a.m4a")), "new");
  EXPECT_EQ(read_text(dir / "t1-a.m4a.part"), "another transfer's bytes");
  EXPECT_EQ(read_text(dir / "elsewhere"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir / "t1-a-1.m4a.part"));
}

TEST(PartFile, TwoFilesForOneNameAtOnceAreTwoFilesAndEachRemovesOnlyItsOwn) {
  TempDir dir;
  auto first = PartFile::create(dir.path(), "t1-a.m4a");
  auto second = PartFile::create(dir.path(), "t1-a.m4a");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->temporary_path(), second->temporary_path());
  ASSERT_TRUE(first->write(bytes_of("first")));
  ASSERT_TRUE(second->write(bytes_of("second")));
  { auto failed = std::move(*first); }
  // The moved-to object died at the end of its block and took the first temporary file with it;
  // the second transfer writes under another name.
  EXPECT_FALSE(fs::exists(dir / "t1-a.m4a.part"));
  auto stored = second->finish("t1-a.m4a");
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(read_text(*stored), "second");
  // The first transfer never reached its final name, so the second gets it without a number.
  EXPECT_EQ(*stored, dir / "t1-a.m4a");
}

TEST(PartFile, NamesMustStayDirectlyInTheFolder) {
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
  }
  // Only the exact name \"..\" is refused; a longer name that begins with two dots is an ordinary
  // file name.
  EXPECT_TRUE(is_plain_file_name("..-x.m4a"));
  TempDir dir;
  EXPECT_EQ(PartFile::create(dir.path(), "../escape").error(), "Invalid argument (os error 22)");
  auto part = PartFile::create(dir.path(), "ok");
  // The refusal comes before the descriptor is closed or anything is moved, so the object stays
  // unfinished and removes its file at the end.
  EXPECT_EQ(part->finish("../escape").error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape"));
}

TEST(PartFile, FreeSpaceIsKnownForAFolderAndUnknownForNone) {
  TempDir dir;
  EXPECT_TRUE(free_space_bytes(dir.path()).has_value());
  EXPECT_FALSE(free_space_bytes(dir / "missing").has_value());
}

}  // namespace
}  // namespace tavro::mobile_file_receive
