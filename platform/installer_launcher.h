// InstallerLauncher: starts an update installer. The installers of the
// release manifest are Windows programs, so on Linux the launcher starts a
// runner program of the user's choice (named by TAVRO_INSTALLER_RUNNER when
// the program starts) and hands it the installer's program text and its
// parameters as separate items, split by the Windows command-line rules:
// argv = [runner, program, item, ...]. Without a runner no installer can be
// started.
//
// Guaranteed: the runner is started without a shell, in a session of its
// own with its standard streams on /dev/null, and is not waited for.
// check() fails exactly when launch() could not start anything.
// Threads: any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform {

inline constexpr std::string_view kInstallerRunnerVariable = "TAVRO_INSTALLER_RUNNER";
inline constexpr std::string_view kNoInstallerRunner =
    "update installers cannot be started on Linux: no installer runner is set";

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Whether an installer can be started: kNoInstallerRunner without a
  // runner, "update installers cannot be started on Linux: the installer
  // runner <path> cannot be run: <system text>" for one that cannot be run.
  virtual std::expected<void, std::string> check() const = 0;
  // Starts `program` with `parameters` (one Windows command-line text);
  // returns once it has started. Fails with check()'s text or the system's.
  virtual std::expected<void, std::string> launch(const std::string& program, const std::string& parameters) = 0;
};

// The runner named by TAVRO_INSTALLER_RUNNER, made absolute against the
// current folder; none when the variable is unset or empty.
std::optional<std::filesystem::path> installer_runner_from_environment();

// The launcher over `runner` (none: every launch fails).
std::shared_ptr<InstallerLauncher> make_installer_launcher(std::optional<std::filesystem::path> runner);

}  // namespace tavro::platform
