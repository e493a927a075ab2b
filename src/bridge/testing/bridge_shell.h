// Test helper: a TestShell with the program's managed state, the dispatcher
// installed, and a crash-report client that keeps what it is handed.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sentry/client.h"
#include "shell/test_shell.h"
#include "tests/support/temp_dir.h"

namespace tavro::testing_support {

// Keeps every report instead of sending it.
class RecordingSentryClient : public sentry::SentryClient {
 public:
  bool is_enabled() const override { return true; }
  std::string capture_command_error(const sentry::CommandErrorReport& report) override;
  bool flush(std::uint64_t) override { return true; }

  std::vector<sentry::CommandErrorReport> reports() const;
  // How many reports name `command`.
  int count(std::string_view command) const;

 private:
  mutable std::mutex mutex_;
  std::vector<sentry::CommandErrorReport> reports_;
};

class BridgeShell {
 public:
  // Registers the nine state objects and the dispatcher; `builder` may hold
  // a window-event handler. No window exists yet. The engine states take
  // `exe_dir` as the executable's folder; without one, an empty temporary
  // folder of the shell's own (no engine there, and nothing written outside it).
  explicit BridgeShell(shell::Builder builder = {}, std::optional<std::filesystem::path> exe_dir = std::nullopt);

  shell::TestShell& shell() { return *shell_; }
  RecordingSentryClient& sentry() { return *sentry_; }
  // Turns crash reporting on or off, as "set_sentry_enabled" does.
  void set_reporting(bool on);

  // Calls `command` from "main-page" and runs the event loop until the reply.
  shell::Reply call(std::string command, shell::Payload payload,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The window `label`, shown, its operations list empty.
  shell::TestWindow& add_window(const std::string& label);

 private:
  std::optional<TempDir> own_exe_dir_;
  std::shared_ptr<RecordingSentryClient> sentry_ = std::make_shared<RecordingSentryClient>();
  std::unique_ptr<shell::TestShell> shell_;
};

// The text held by an error reply's JSON string, or "" when it is none.
std::string error_text(const shell::Reply& reply);

}  // namespace tavro::testing_support
