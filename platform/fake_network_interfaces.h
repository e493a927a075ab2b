// Test double of NetworkInterfaces: answers from tables the test fills in.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/network_interfaces.h"

namespace tavro::platform {

class FakeNetworkInterfaces : public NetworkInterfaces {
 public:
  std::expected<UpInterfaces, int> up_interfaces() const override {
    std::lock_guard lock(mutex_);
    if (enumeration_error) return std::unexpected(enumeration_error);
    return up;
  }
  std::expected<in_addr_t, std::string> local_ipv4_toward(const UdpTarget& target) const override {
    std::lock_guard lock(mutex_);
    probed.push_back(target.address + ":" + std::to_string(target.port));
    auto found = routes.find(target.address);
    if (found == routes.end()) return std::unexpected(std::string("Network is unreachable (os error 101)"));
    return found->second;
  }

  // What the calls answer; set before the code under test runs.
  UpInterfaces up;
  int enumeration_error = 0;
  // Target address -> local address; a target not listed is unreachable.
  std::map<std::string, in_addr_t> routes;
  // The targets asked for, "address:port", in order.
  mutable std::vector<std::string> probed;

 private:
  mutable std::mutex mutex_;
};

}  // namespace tavro::platform
