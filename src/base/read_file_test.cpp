/*
 * Checks that files come back byte for byte and that failures carry the system's error, using a
 * fresh temporary folder that is made and removed around each test.
 */
#include "base/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace tavro::base {
namespace {

class ReadWholeFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavro-read-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ReadWholeFile, GivesEveryByteIncludingNulAndBytesPastOneBuffer) {
  // 10,000 bytes fill the reader's 4096-byte buffer twice and leave 1808 for a third read.
  std::string bytes(10'000, 'x');
  bytes[5] = '\0';
  bytes.back() = '\n';
  std::ofstream(folder_ / "f", std::ios::binary) << bytes;
  EXPECT_EQ(read_whole_file(folder_ / "f"), bytes);
}

TEST_F(ReadWholeFile, FailsWithTheSystemErrorOfTheOpenOrTheRead) {
  EXPECT_EQ(read_whole_file(folder_ / "missing").error(), std::error_code(ENOENT, std::system_category()));
  // Linux lets a folder be opened read-only, so this error comes from the read and covers the path
  // that must close the descriptor.
  EXPECT_EQ(read_whole_file(folder_).error(), std::error_code(EISDIR, std::system_category()));
}

}  // namespace
}  // namespace tavro::base
