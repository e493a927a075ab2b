/*
 * Asks the unmanaged rules for a TCP and a UDP port and expects the same error text, spelled out
 * here so that a changed constant shows up.
 */
#include "platform/firewall_rules.h"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

TEST(FirewallRules, EveryRuleAnswersThatLinuxRulesAreNotManaged) {
  auto rules = unmanaged_firewall_rules();
  for (auto [protocol, port] : {std::pair{"TCP", 8080}, std::pair{"UDP", 5353}}) {
    auto result = rules->ensure_inbound_allow("TavroDesktop Receive Mobile File", protocol, port);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "firewall rules are not managed on Linux");
  }
}

}  // namespace
}  // namespace tavro::platform
