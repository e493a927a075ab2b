// The computer's name as the receiver publishes it: the environment variable
// "COMPUTERNAME" when it is set (so a user or a test can choose it), else the
// host name (gethostname), so that desktops on one network do not all
// publish the same fallback name.
//
// Guaranteed: the bytes as the source holds them, unchecked; none when the
// variable is unset and gethostname fails. Threads: any (reads the
// environment and the kernel's host name).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tavro::platform {

class ComputerName {
 public:
  virtual ~ComputerName() = default;
  virtual std::optional<std::string> read() const = 0;
};

std::shared_ptr<ComputerName> system_computer_name();

// Test double: answers `name`.
class FixedComputerName : public ComputerName {
 public:
  explicit FixedComputerName(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> read() const override { return name_; }

 private:
  std::optional<std::string> name_;
};

}  // namespace tavro::platform
