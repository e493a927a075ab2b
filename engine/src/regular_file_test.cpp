/*
 * Runs read_regular_file against files and special paths made in a temporary folder and compares
 * the bytes or the refusal it returns. One table covers reads that succeed on both sides of the
 * bound, the other the refusals by kind, absence and size. Each row's label is printed when it
 * fails.
 */
#include "regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace vantor {
namespace {

using testing::TempDir;

// A file of `size` bytes that takes no room on disc.
void make_sparse(const std::filesystem::path& file, std::uint64_t size) {
  testing::write_text(file, "");
  // Growing an empty file this way leaves a hole that reads as zeros. A failed ASSERT here returns
  // from this helper only, so the calling test runs on.
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
}

TEST(RegularFile, ReadsRegularFilesWithinTheBound) {
  TempDir dir;
  testing::write_text(dir / "small", "0123456789");
  struct Case {
    const char* what;
    std::uint64_t bound;
    Oversize oversize;
    std::string expected;
  } cases[] = {
      {"whole file", 100, Oversize::refuse, "0123456789"},
      {"exactly the bound", 10, Oversize::refuse, "0123456789"},
      {"start of a bigger file", 4, Oversize::read_start, "0123"},
  };
  // Ten bytes against a bound of 10 pass, as only a larger size is refused; with a bound of 4,
  // min(10, 4) bytes are read.
  for (const auto& c : cases) {
    const auto read = read_regular_file(dir / "small", c.bound, c.oversize);
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(*read, c.expected) << c.what;
  }
}

TEST(RegularFile, RefusesDevicesPipesFoldersMissingAndOversizedFiles) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer: a blocking open would never return
  make_sparse(dir / "big", std::uint64_t{1} << 33);
  struct Case {
    const char* what;
    std::filesystem::path path;
    FileRefusal refusal;
  } cases[] = {
      {"endless device", "/dev/zero", FileRefusal::not_regular},
      {"named pipe", dir / "pipe", FileRefusal::not_regular},
      {"folder", dir.path(), FileRefusal::not_regular},
      {"missing", dir / "missing", FileRefusal::cannot_open},
      {"8 GiB file over a 1 GiB bound", dir / "big", FileRefusal::too_large},
  };
  for (const auto& c : cases) {
    // The size check precedes the buffer's allocation, so the 8 GiB row costs neither memory nor
    // reading.
    const auto read = read_regular_file(c.path, std::uint64_t{1} << 30, Oversize::refuse);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.refusal) << c.what;
  }
  // read_start waives only the size refusal: the kind is judged in open, before any size is looked
  // at.
  EXPECT_EQ(read_regular_file("/dev/zero", 16, Oversize::read_start).error(), FileRefusal::not_regular);
}

}  // namespace
}  // namespace vantor
