/*
 * Runs the launcher against real shell scripts in a temporary folder and checks the arguments the
 * runner receives and the exact failure texts. The first test observes the runner through a report
 * file, because launch() gives no result from the started process. The last test covers how the
 * runner path is taken from the environment.
 */
#include "platform/installer_launcher.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/eventually.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A runner that writes each argument on a line of its own into `report`.
std::filesystem::path recording_runner(const TempDir& dir, const std::filesystem::path& report) {
  const auto path = dir / "runner.sh";
  // The script writes to a ".part" file and renames it at the end. The test polls for the report's
  // existence, so it must not appear half written.
  write_text(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + report.string() +
                       ".part\"\nmv \"" + report.string() + ".part\" \"" + report.string() + "\"\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(InstallerLauncher, TheRunnerGetsTheProgramThenTheParametersSplitByTheWindowsRules) {
  TempDir dir;
  const auto report = dir / "argv";
  auto launcher = make_installer_launcher(recording_runner(dir, report));
  ASSERT_TRUE(launcher->check().has_value());
  // The raw string covers two quoting rules: the quoted "--name=a b" keeps its space as one item,
  // and the escaped quote in a\"b becomes a literal quote, giving a"b.
  ASSERT_TRUE(launcher->launch("/tmp/x/Tavro-1.0.0-installer.exe", R"(/P /R /UPDATE /ARGS "--name=a b" a\"b)")
                  .has_value());
  // launch() does not wait for the runner, so the report may appear only after it has returned.
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(report); }));
  EXPECT_EQ(read_text(report), "/tmp/x/Tavro-1.0.0-installer.exe\n/P\n/R\n/UPDATE\n/ARGS\n--name=a b\na\"b\n");
}

TEST(InstallerLauncher, WithoutARunnerNothingCanBeStarted) {
  auto launcher = make_installer_launcher(std::nullopt);
  ASSERT_FALSE(launcher->check().has_value());
  EXPECT_EQ(launcher->check().error(), kNoInstallerRunner);
  auto launched = launcher->launch("setup.exe", "/P");
  ASSERT_FALSE(launched.has_value());
  EXPECT_EQ(launched.error(), kNoInstallerRunner);
}

TEST(InstallerLauncher, ARunnerThatCannotBeRunFailsTheCheck) {
  TempDir dir;
  write_text(dir / "runner", "#!/bin/sh\n");
  // With no execute bit for anyone, access() refuses X_OK even to root, so the result does not
  // depend on the user running the test.
  std::filesystem::permissions(dir / "runner", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto launcher = make_installer_launcher(dir / "runner");
  ASSERT_FALSE(launcher->check().has_value());
  EXPECT_EQ(launcher->check().error(), "update installers cannot be started on Linux: the installer runner " +
                                           (dir / "runner").string() + " cannot be run: Permission denied (os error 13)");
}

TEST(InstallerLauncher, TheRunnerComesFromTheEnvironmentMadeAbsolute) {
  {
    testing::ScopedEnv unset(std::string(kInstallerRunnerVariable), std::nullopt);
    EXPECT_EQ(installer_runner_from_environment(), std::nullopt);
  }
  {
    testing::ScopedEnv empty(std::string(kInstallerRunnerVariable), "");
    EXPECT_EQ(installer_runner_from_environment(), std::nullopt);
  }
  // The runner need not exist here: making a path absolute only joins it to the current folder.
  testing::ScopedEnv relative(std::string(kInstallerRunnerVariable), "bin/runner");
  EXPECT_EQ(installer_runner_from_environment(), std::filesystem::current_path() / "bin/runner");
}

}  // namespace
}  // namespace tavro::platform
