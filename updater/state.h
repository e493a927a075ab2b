// UpdaterState: the updater component's managed state, made once when the
// component is set up and never changed, so it is read without a lock from
// any thread. It holds the configuration and what the window shell knows of
// the running application, from which every check builds its own updater.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/installer_launcher.h"
#include "semver/version.h"
#include "updater/config.h"

namespace tavro::updater {

// Runs just before an installer starts and the program ends.
using ExitHook = std::shared_ptr<const std::function<void()>>;

// The process as start-up recorded it.
struct ProcessRecord {
  // The command line, program path first; empty when none was recorded.
  std::vector<std::string> args;
  // The running executable, or why it could not be found.
  std::expected<std::filesystem::path, std::error_code> current_exe;
};

// The running application as the updater sees it.
struct AppEnvironment {
  std::string app_name;              // the package name ("Tavro")
  semver::Version current_version;   // the package version
  ProcessRecord process;
};

struct UpdaterState {
  Config config;
  AppEnvironment environment;
  // The window shell's clean-up before exit (tray removed, logs flushed),
  // given to every update; none in tests that build no shell.
  ExitHook on_before_exit;
  // What starts the installers; none in tests that install nothing.
  std::shared_ptr<platform::InstallerLauncher> installer_launcher;
};

}  // namespace tavro::updater
