#include "platform/firewall_rules.h"

namespace tavro::platform {
namespace {

class UnmanagedFirewallRules : public FirewallRules {
 public:
  std::expected<void, std::string> ensure_inbound_allow(std::string_view, std::string_view, std::uint16_t) override {
    return std::unexpected(std::string(kFirewallNotManaged));
  }
};

}  // namespace

std::shared_ptr<FirewallRules> unmanaged_firewall_rules() { return std::make_shared<UnmanagedFirewallRules>(); }

}  // namespace tavro::platform
