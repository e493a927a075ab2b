// Test helper: one phone receiver in a TestShell with its own data folder,
// driven through its command bodies, with the log captured. For the tests
// that run inside scripts/netns-run.sh.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mobile_file_receive/commands.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/service.h"
#include "mobile_file_receive/status.h"
#include "shell/test_shell.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace tavro::mobile_file_receive::testing {

// The names in `dir`, sorted.
inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
  const std::string text = testing_support::read_text(file);
  return {text.begin(), text.end()};
}

class ReceiverHarness {
 public:
  static constexpr const char* kReceiveFailed = "[desktop-receive-mobile-file] receive failed: ";
  static constexpr const char* kHandlerStopped = "[desktop-receive-mobile-file] connection handler stopped";

  explicit ReceiverHarness(MobileReceivePlatform platform = system_mobile_receive_platform()) {
    setenv("COMPUTERNAME", "Test-Desk", 1);
    auto built = shell::TestShell::build({}, shell::Context{}, shell::ShellPaths{dir_.path(), dir_ / "logs"});
    EXPECT_TRUE(built.has_value());
    shell_ = std::move(*built);
    service_ = std::make_shared<DesktopReceiveMobileFileServiceLock>(
        desktop_receive_service_new(1'700'000'000'000, std::move(platform)));
  }
  ~ReceiverHarness() {
    (void)stop();
    // Connection threads end by themselves within their read time-out; wait
    // for them so none outlives the shell it emits to.
    wait_until([&] { return !status() || status()->connected_device_count == 0; }, std::chrono::seconds(5));
    service_.reset();
  }

  StatusResult start() { return mobile_receive_start_command(*shell_, *service_, sentry_); }
  StatusResult stop() { return mobile_receive_service_stop(*shell_, *service_, sentry_); }
  StatusResult restart() { return mobile_receive_restart_command(*shell_, *service_, sentry_); }
  StatusResult status() { return mobile_receive_status_query(*service_, sentry_); }

  shell::TestShell& shell() { return *shell_; }
  DesktopReceiveMobileFileServiceLock& service() { return *service_; }
  std::filesystem::path audio_dir() const { return dir_ / "audio"; }

  std::vector<std::string> log() const { return capture_.messages(kLogTarget); }
  std::vector<testing_support::LogRecord> records() const { return capture_.records(); }
  bool logged(const std::string& line) const {
    const auto lines = log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  int count_logged(const std::function<bool(const std::string&)>& match) const {
    int n = 0;
    for (const auto& line : log()) n += match(line) ? 1 : 0;
    return n;
  }
  // The payloads of `event`, in the order they were emitted.
  std::vector<std::string> events(const std::string& event) const {
    std::vector<std::string> payloads;
    for (const auto& e : shell_->events())
      if (e.event == event) payloads.push_back(e.payload_json);
    return payloads;
  }

  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool wait_for_log(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return wait_until([&] { return logged(line); }, limit);
  }

  // The "receive failed: …" lines so far, and the text of the last one.
  int receive_failures() const {
    return count_logged([](const std::string& l) { return l.starts_with(kReceiveFailed); });
  }
  std::string last_receive_failure() const {
    std::string last;
    for (const auto& line : log())
      if (line.starts_with(kReceiveFailed)) last = line.substr(std::string_view(kReceiveFailed).size());
    return last;
  }
  // The connections that have ended so far, and a wait for one more.
  int handlers_stopped() const {
    return count_logged([](const std::string& l) { return l == kHandlerStopped; });
  }
  bool connection_ended(int handlers_stopped_before, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return wait_until([&] { return handlers_stopped() > handlers_stopped_before; }, limit);
  }

 private:
  testing_support::LogCapture capture_;
  testing_support::TempDir dir_;
  std::unique_ptr<shell::TestShell> shell_;
  std::shared_ptr<DesktopReceiveMobileFileServiceLock> service_;
  // Reporting stays off and there is no client: nothing is sent anywhere.
  sentry::SentryRuntime sentry_ = [] {
    sentry::SentryRuntime runtime;
    runtime.enabled = std::make_shared<std::atomic<bool>>(false);
    return runtime;
  }();
};

}  // namespace tavro::mobile_file_receive::testing
