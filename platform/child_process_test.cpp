/*
 * Runs real shell scripts through the three starters and checks what the child saw: its arguments,
 * its streams, its open descriptors and its session. Most tests write a script into a temporary
 * folder with script() and compare what it printed or wrote there. Children that are not waited
 * for report through a file that is renamed into place when complete, and the test polls for that
 * name. The error tests expect exact system texts, numbers included.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/testing/eventually.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

// Gives the script its execute bit, without which the exec would fail. The name is fixed, so a
// second call with the same folder replaces the first script.
std::filesystem::path script(const TempDir& dir, const std::string& body) {
  const auto path = dir / "tool.sh";
  write_text(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(ChildProcess, EachArgumentArrivesWholeAndBothOutputsAreCollected) {
  TempDir dir;
  const auto tool = script(dir, "for a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf 'oops' >&2\nexit 3\n");
  // Each argument would change if a shell parsed it: the first would split, $HOME would expand,
  // the semicolon would start a command and the empty one would vanish. The brackets make even the
  // empty argument visible, as [].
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
  // wc counts until end of file, so "0" shows that the input was both empty and at its end; an
  // open terminal would leave it waiting.
  const auto tool = script(dir, "wc -c\n");
  auto result = run_process(tool, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output, "0\n");
}

TEST(ChildProcess, OutputLargerThanAPipeIsCollectedWithoutBlocking) {
  TempDir dir;
  // Both amounts exceed the 65536 bytes that a Linux pipe holds by default, so the child can
  // finish only if its outputs are read while it runs.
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
  // ls prints one number per line when writing to a pipe. The newlines on both sides match 57 as a
  // whole line, not as part of a longer number.
  EXPECT_EQ(result->standard_output.find("\n" + std::to_string(inherited) + "\n"), std::string::npos)
      << result->standard_output;
}

// A handed descriptor reaches the child as descriptor 3 whatever number it
// has here (3 itself included, where dup2 alone would keep close-on-exec),
// and nothing else of ours comes with it.
class HandedDescriptor : public ::testing::TestWithParam<int> {};

TEST_P(HandedDescriptor, IsTheChildsDescriptorThreeAndAloneWithTheStandardOnes) {
  TempDir dir;
  // The number may be taken by the test program itself: kept aside and put back.
  const int kept = ::fcntl(GetParam(), F_DUPFD_CLOEXEC, 100);
  int handed = ::open((dir / "written").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(handed, 0);
  // dup3 fails when both numbers are equal, so the descriptor is moved only if open gave another
  // one. O_CLOEXEC is set again because a duplicate does not take it over, and the case of number
  // 3 depends on it.
  if (handed != GetParam()) {
    const int moved = ::dup3(handed, GetParam(), O_CLOEXEC);
    ::close(handed);
    handed = moved;
  }
  ASSERT_EQ(handed, GetParam());
  // Stands for an unrelated descriptor that an exec alone would let through.
  const int other = ::dup2(handed, 57);  // close-on-exec off
  ASSERT_EQ(other, 57);
  // The write works only if descriptor 3 is open in the child and leads to the test's file.
  const auto tool = script(dir, "printf 'through three' > /dev/fd/3\nls /proc/self/fd\n");
  auto result = run_process(tool, {}, handed);
  ::close(other);
  ::close(handed);
  // `kept` is negative when the number was free before the test; then there is nothing to put
  // back.
  if (kept >= 0) {
    ::dup3(kept, GetParam(), O_CLOEXEC);
    ::close(kept);
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_text(dir / "written"), "through three");
  EXPECT_EQ(result->standard_output.find("\n57\n"), std::string::npos) << result->standard_output;
}

// With 3 the source and target numbers are the same; with 40 the descriptor has to move.
INSTANTIATE_TEST_SUITE_P(Numbers, HandedDescriptor, ::testing::Values(3, 40));

TEST(ChildProcess, AProgramThatIsNotThereGivesTheSystemsText) {
  TempDir dir;
  auto result = run_process(dir / "missing", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, AFileThatIsNotExecutableGivesPermissionDenied) {
  TempDir dir;
  // Unlike script(), this sets no execute bit, so the file is found but the exec is refused.
  write_text(dir / "plain", "data");
  auto result = run_process(dir / "plain", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
}

TEST(ChildProcess, AChildEndedByASignalIsNamedBySignal) {
  TempDir dir;
  // $$ is the shell itself, the very process that run_process waits for. Had a command inside the
  // script died instead, the shell would have exited normally with 128 + 11 = 139.
  const auto tool = script(dir, "kill -SEGV $$\n");
  auto result = run_process(tool, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(exit_status_text(result->wait_status), "signal: 11 (SIGSEGV)");
}

TEST(ChildProcess, ADetachedStartFindsTheProgramInPathAndReturnsBeforeItEnds) {
  TempDir dir;
  // The tool waits for a file that the test makes only after the start has
  // returned, then writes its arguments and whether it got our descriptor.
  const int ours = ::open("/dev/null", O_RDONLY);  // not closed on exec
  ASSERT_GE(ours, 0);
  const auto tool = dir / "tavro-test-tool";
  // The output is built in out.tmp and renamed to out at the end, so once the test sees out it is
  // complete.
  write_text(tool, "#!/bin/sh\nwhile [ ! -e '" + (dir / "go").string() + "' ]; do sleep 0.01; done\n" +
                       "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + (dir / "out.tmp").string() + "'\n" +
                       "if [ -e /proc/self/fd/" + std::to_string(ours) + " ]; then echo open; else echo closed; fi >> '" +
                       (dir / "out.tmp").string() + "'\nmv '" + (dir / "out.tmp").string() + "' '" +
                       (dir / "out").string() + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The folder goes in front of the old PATH rather than replacing it, because the script itself
  // still needs sleep and mv.
  ScopedEnv search("PATH", dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));

  auto started = start_detached("tavro-test-tool", {"two words", "$HOME", ""});
  ::close(ours);
  ASSERT_TRUE(started.has_value()) << started.error();
  // The script cannot get past its loop before "go" exists, so this check does not depend on
  // timing.
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "the start did not wait for the program";
  write_text(dir / "go", "");
  ASSERT_TRUE(platform::testing::eventually([&] { return std::filesystem::exists(dir / "out"); }));
  EXPECT_EQ(read_text(dir / "out"), "[two words][$HOME][]closed\n");
}

TEST(ChildProcess, ADetachedStartOfAProgramThatIsNotThereGivesTheSystemsText) {
  TempDir dir;
  // PATH holds only the empty temporary folder, so the lookup cannot succeed elsewhere.
  ScopedEnv search("PATH", dir.path().string());
  auto started = start_detached("tavro-no-such-program", {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}


TEST(ChildProcess, ASessionStartRunsInItsOwnSessionWithStreamsOnDevNull) {
  TempDir dir;
  const auto report = dir / "report";
  // The child writes its session id, its pid and where its three streams
  // lead; the file appears once it is done.
  const std::string partial = (dir / "partial").string();
  // The links are read through $$ and not through /proc/self, which would be readlink itself, with
  // its output on the pipe of the command substitution. They are read before the braces redirect
  // anything.
  const auto tool = script(dir, "s=$(ps -o sid= -p $$); i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1); "
                                "e=$(readlink /proc/$$/fd/2)\n"
                                "{ echo $s; echo $$; echo $i; echo $o; echo $e; "
                                "for a in \"$@\"; do printf '[%s]' \"$a\"; done; } > \"" + partial + "\"\n"
                                "mv \"" + partial + "\" \"" + report.string() + "\"\n");
  ASSERT_TRUE(start_in_new_session(tool, {"a b", "\"q\""}).has_value());
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(report); }));
  std::istringstream lines(read_text(report));
  std::string sid, pid, in, out, err, args;
  lines >> sid >> pid >> in >> out >> err;
  // The arguments contain a space, so the rest of the line is taken whole; std::ws first skips the
  // newline left after the fifth word.
  std::getline(lines >> std::ws, args);
  // A session's id is the pid of the process that created it, so equal numbers mean that the child
  // is the leader.
  EXPECT_EQ(sid, pid) << "the child leads its own session";
  EXPECT_EQ(in, "/dev/null");
  EXPECT_EQ(out, "/dev/null");
  EXPECT_EQ(err, "/dev/null");
  EXPECT_EQ(args, "[a b][\"q\"]");
}

TEST(ChildProcess, ASessionStartOfAProgramThatIsNotThereGivesTheSystemsText) {
  auto started = start_in_new_session("/nonexistent/runner", {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavro::platform
