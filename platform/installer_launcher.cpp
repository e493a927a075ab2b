/*
 * Turns an installer command into an argument list for a runner program and starts that runner.
 * Every launch goes through check() first, so both give the same text when the runner is absent or
 * not executable. The runner path is fixed at construction, and the environment is read only by
 * installer_runner_from_environment().
 */
#include "platform/installer_launcher.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/os_error.h"
#include "platform/child_process.h"
#include "platform/windows_command_line.h"

namespace tavro::platform {
namespace {

class RunnerLauncher final : public InstallerLauncher {
 public:
  explicit RunnerLauncher(std::optional<std::filesystem::path> runner) : runner_(std::move(runner)) {}

  std::expected<void, std::string> check() const override {
    if (!runner_) return std::unexpected(std::string(kNoInstallerRunner));
    // Tested afresh on each call, so a runner that loses its execute bit later is noticed at the
    // next launch.
    if (::access(runner_->c_str(), X_OK) != 0) {
      return std::unexpected("update installers cannot be started on Linux: the installer runner " +
                             runner_->string() + " cannot be run: " + base::last_os_error_text());
    }
    return {};
  }

  std::expected<void, std::string> launch(const std::string& program, const std::string& parameters) override {
    if (auto ready = check(); !ready) return ready;
    // The program text stays one item even when it holds spaces; only the parameters are split.
    std::vector<std::string> arguments{program};
    for (auto& item : split_windows_arguments(parameters)) arguments.push_back(std::move(item));
    return start_in_new_session(*runner_, arguments);
  }

 private:
  std::optional<std::filesystem::path> runner_;
};

}  // namespace

std::optional<std::filesystem::path> installer_runner_from_environment() {
  // getenv needs a null-terminated name, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(kInstallerRunnerVariable).c_str());
  if (!value || !*value) return std::nullopt;
  std::error_code error;
  // When the current folder cannot be determined, the path is returned as it was given.
  auto absolute = std::filesystem::absolute(value, error);
  return error ? std::filesystem::path(value) : absolute;
}

std::shared_ptr<InstallerLauncher> make_installer_launcher(std::optional<std::filesystem::path> runner) {
  return std::make_shared<RunnerLauncher>(std::move(runner));
}

}  // namespace tavro::platform
