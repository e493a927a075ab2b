/*
 * Runs real programs through start_detached, with PATH pointed at a temporary folder. The first
 * test uses a shell script as the tool and two files as signals: one made by the test lets the
 * script go on, the other made by the script says its report is complete. This order proves that
 * the start returned while the program was still running.
 */
#include "platform/detached_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/eventually.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

TEST(DetachedProcess, StartsAProgramFoundInPathAndReturnsBeforeItEnds) {
  TempDir dir;
  // The tool waits for a file that the test makes only after the start has
  // returned, then writes its arguments and whether it got our descriptor.
  const int ours = ::open("/dev/null", O_RDONLY);  // not closed on exec
  ASSERT_GE(ours, 0);
  const auto tool = dir / "tavro-test-tool";
  // The report is built in out.tmp and moved to its final name last, so once "out" exists it holds
  // the full text.
  write_text(tool, "#!/bin/sh\nwhile [ ! -e '" + (dir / "go").string() + "' ]; do sleep 0.01; done\n" +
                       "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + (dir / "out.tmp").string() + "'\n" +
                       "if [ -e /proc/self/fd/" + std::to_string(ours) + " ]; then echo open; else echo closed; fi >> '" +
                       (dir / "out.tmp").string() + "'\nmv '" + (dir / "out.tmp").string() + "' '" +
                       (dir / "out").string() + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The old PATH stays behind the new folder because the script itself needs sleep and mv.
  ScopedEnv search("PATH", dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));

  auto started = start_detached("tavro-test-tool", {"two words", "$HOME", ""});
  ::close(ours);
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "the start did not wait for the program";
  write_text(dir / "go", "");
  ASSERT_TRUE(testing_support::eventually([&] { return std::filesystem::exists(dir / "out"); }));
  // "$HOME" arrives unexpanded and the empty argument still counts as an item, giving [].
  EXPECT_EQ(read_text(dir / "out"), "[two words][$HOME][]closed\n");
}

TEST(DetachedProcess, AProgramThatIsNotThereFailsWithTheSystemsText) {
  TempDir dir;
  ScopedEnv search("PATH", dir.path().string());
  auto started = start_detached("tavro-no-such-program", {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavro::platform
