// Test helper: a TestShell with the program's managed state, the dispatcher
// installed, and a crash-report client that keeps what it is handed.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sentry/client.h"
#include "sentry/testing/recording_client.h"
#include "shell/test_shell.h"
#include "tests/support/temp_dir.h"
#include "updater/state.h"

namespace tavro::testing_support {

using sentry::testing::CommandErrorReport;
using sentry::testing::RecordingSentryClient;

class BridgeShell {
 public:
  // Registers the state objects and the dispatcher; `builder` may hold
  // a window-event handler. No window exists yet. The crash-report client
  // is a RecordingSentryClient. The application data folder is `data_dir`;
  // without one it is a folder that cannot be created, not even by root, so
  // that a receiver start outside a test network namespace fails before it
  // opens a socket. The engine states take `exe_dir` as the executable's
  // folder; without one, an empty temporary folder of the shell's own (no
  // engine there, and nothing written outside it).
  explicit BridgeShell(shell::Builder builder = {}, std::filesystem::path data_dir = {},
                       std::optional<std::filesystem::path> exe_dir = std::nullopt);
  // The same with `runtime` as the crash-report state (a real client).
  explicit BridgeShell(sentry::SentryRuntime runtime, shell::Builder builder = {},
                       std::filesystem::path data_dir = {}, std::optional<std::filesystem::path> exe_dir = std::nullopt);

  shell::TestShell& shell() { return *shell_; }
  // The recording client (the first constructor only).
  RecordingSentryClient& sentry() { return *sentry_; }
  // Turns crash reporting on or off, as "set_sentry_enabled" does.
  void set_reporting(bool on);

  // Calls `command` from "main-page" and runs the event loop until the reply.
  shell::Reply call(std::string command, shell::Payload payload,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The window `label`, shown, its operations list empty.
  shell::TestWindow& add_window(const std::string& label);

 private:
  void build(sentry::SentryRuntime runtime, shell::Builder builder, const std::filesystem::path& data_dir,
             const std::optional<std::filesystem::path>& exe_dir);

  std::optional<TempDir> own_exe_dir_;
  std::shared_ptr<RecordingSentryClient> sentry_ = std::make_shared<RecordingSentryClient>();
  std::unique_ptr<shell::TestShell> shell_;
};

// The updater state a BridgeShell holds: the built-in configuration's
// switches with an empty key, the application "Tavro" 1.0.58 at
// /opt/tavro/tavro-desktop.
updater::UpdaterState test_updater_state();

// The text held by an error reply's JSON string, or "" when it is none.
std::string error_text(const shell::Reply& reply);

}  // namespace tavro::testing_support
