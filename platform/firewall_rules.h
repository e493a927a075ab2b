// Inbound firewall rules that the program would like to exist. Linux has no
// firewall tool this program may assume, so the system layer manages none:
// every rule answers that it is not managed, and the caller logs that.
//
// Guaranteed: no program is run and nothing on the system changes.
// Threads: any.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavro::platform {

class FirewallRules {
 public:
  virtual ~FirewallRules() = default;
  // Makes sure an inbound allow rule `name` for `protocol` ("TCP", "UDP")
  // and local `port` exists; the error says why it could not.
  virtual std::expected<void, std::string> ensure_inbound_allow(std::string_view name, std::string_view protocol,
                                                                std::uint16_t port) = 0;
};

// The error of every rule on Linux.
inline constexpr std::string_view kFirewallNotManaged = "firewall rules are not managed on Linux";

std::shared_ptr<FirewallRules> unmanaged_firewall_rules();

}  // namespace tavro::platform
