// Test double of FirewallRules: keeps every request, answers with `result`.
#pragma once

#include <mutex>
#include <vector>

#include "platform/firewall_rules.h"

namespace tavro::platform {

// The lock covers the calls themselves, while `requests` and `result` are public and read without
// it: set `result` before the calls start and read `requests` once they are done.
class FakeFirewallRules : public FirewallRules {
 public:
  struct Request {
    std::string name, protocol;
    std::uint16_t port;
  };
  std::expected<void, std::string> ensure_inbound_allow(std::string_view name, std::string_view protocol,
                                                        std::uint16_t port) override {
    std::lock_guard lock(mutex_);
    requests.push_back({std::string(name), std::string(protocol), port});
    return result;
  }
  // Holds success when default-constructed, so each rule is accepted until a test assigns an
  // error.
  std::expected<void, std::string> result;
  std::vector<Request> requests;

 private:
  std::mutex mutex_;
};

}  // namespace tavro::platform
