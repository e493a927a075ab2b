#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::TempDir;
using testing::write_text;

std::filesystem::path script(const TempDir& dir, const std::string& body) {
  const auto path = dir / "tool.sh";
  write_text(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(ChildProcess, EachArgumentArrivesWholeAndBothOutputsAreCollected) {
  TempDir dir;
  const auto tool = script(dir, "for a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf 'oops' >&2\nexit 3\n");
  auto result = run_process(tool, {"two words", "$HOME", ";rm -rf x", ""});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output, "[two words][$HOME][;rm -rf x][]");
  EXPECT_EQ(result->standard_error, "oops");
  ASSERT_TRUE(WIFEXITED(result->wait_status));
  EXPECT_EQ(WEXITSTATUS(result->wait_status), 3);
  EXPECT_EQ(exit_status_text(result->wait_status), "exit code: 3");
}

TEST(ChildProcess, StandardInputIsEmpty) {
  TempDir dir;
  const auto tool = script(dir, "wc -c\n");
  auto result = run_process(tool, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output, "0\n");
}

TEST(ChildProcess, OutputLargerThanAPipeIsCollectedWithoutBlocking) {
  TempDir dir;
  const auto tool = script(dir, "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2\n");
  auto result = run_process(tool, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output.size(), 300000u);
  EXPECT_EQ(result->standard_error.size(), 200000u);
}

TEST(ChildProcess, OurDescriptorsDoNotReachTheChild) {
  TempDir dir;
  const int opened = ::open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(opened, 0);
  // A number no shell or ls would pick for itself; dup2 leaves close-on-exec off.
  const int inherited = ::dup2(opened, 57);
  ::close(opened);
  ASSERT_EQ(inherited, 57);
  const auto tool = script(dir, "ls /proc/self/fd\n");
  auto result = run_process(tool, {});
  ::close(inherited);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output.find("\n" + std::to_string(inherited) + "\n"), std::string::npos)
      << result->standard_output;
}

TEST(ChildProcess, AProgramThatIsNotThereGivesTheSystemsText) {
  TempDir dir;
  auto result = run_process(dir / "missing", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, AFileThatIsNotExecutableGivesPermissionDenied) {
  TempDir dir;
  write_text(dir / "plain", "data");
  auto result = run_process(dir / "plain", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
}

TEST(ChildProcess, AChildEndedByASignalIsNamedBySignal) {
  TempDir dir;
  const auto tool = script(dir, "kill -SEGV $$\n");
  auto result = run_process(tool, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(exit_status_text(result->wait_status), "signal: 11 (SIGSEGV)");
}

}  // namespace
}  // namespace tavro::platform
