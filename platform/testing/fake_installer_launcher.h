// Test double of InstallerLauncher: records what it was asked to start,
// and fails its check or its launch when told to.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/installer_launcher.h"

namespace tavro::platform::testing {

class FakeInstallerLauncher final : public InstallerLauncher {
 public:
  struct Launch {
    std::string program;
    std::string parameters;
  };

  std::expected<void, std::string> check() const override {
    std::lock_guard lock(mutex_);
    if (check_error) return std::unexpected(*check_error);
    return {};
  }
  std::expected<void, std::string> launch(const std::string& program, const std::string& parameters) override {
    std::lock_guard lock(mutex_);
    if (check_error) return std::unexpected(*check_error);
    if (launch_error) return std::unexpected(*launch_error);
    launches_.push_back({program, parameters});
    return {};
  }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

  std::optional<std::string> check_error;   // check() and launch() fail with it
  std::optional<std::string> launch_error;  // launch() alone fails with it

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
};

}  // namespace tavro::platform::testing
