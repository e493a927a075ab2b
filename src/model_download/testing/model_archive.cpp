/*
 * Builds ZIP archives on disk with the shell's zip and hashes bytes with openssl, reporting a
 * failing tool as a test failure.
 */
#include "model_download/testing/model_archive.h"

#include <gtest/gtest.h>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::model_download_testing {

namespace fs = std::filesystem;

std::string zip_archive(const fs::path& work, const std::vector<ArchiveFile>& files) {
  // Numbers the folders, so several archives made under one work folder stay apart.
  static int made = 0;
  const fs::path folder = work / ("archive-" + std::to_string(++made));
  fs::create_directories(folder / "content");
  // The path goes in as $1, needing no shell quoting, and the ZIP is written outside content so it
  // cannot contain itself.
  std::vector<std::string> argv{"sh", "-c", "cd \"$1\" && zip -q -r ../archive.zip .", "sh", (folder / "content").string()};
  for (const ArchiveFile& file : files) {
    const fs::path path = folder / "content" / file.path;
    if (file.path.ends_with('/')) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    testing_support::write_text(path, file.content);
  }
  EXPECT_EQ(testing_support::run_command(argv), 0) << "zip failed";
  return testing_support::read_text(folder / "archive.zip");
}

std::string sha256_of(const std::string& bytes) {
  const auto out = testing_support::run_filter({"openssl", "dgst", "-sha256", "-r"}, bytes);
  EXPECT_TRUE(out.has_value());
  // The digest comes first: 32 bytes as 64 hex digits.
  return out ? out->substr(0, 64) : "";
}

}  // namespace tavro::model_download_testing
