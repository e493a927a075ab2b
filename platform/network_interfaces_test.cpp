/*
 * Checks the subnet test and the text conversions on fixed addresses, and the failure of a route
 * lookup whose target is no address. None of the tests depends on the interfaces of the machine.
 */
#include "platform/network_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

// Dereferences without a check, so pass only valid dotted addresses.
in_addr_t ip(const char* text) { return *ipv4_address(text); }

TEST(NetworkInterfaces, SubnetMembershipFollowsEachAddressesMask) {
  const std::vector<Ipv4InterfaceAddress> up{
      {.interface_name = "eth0", .interface_index = 2, .address = ip("192.168.1.20"), .netmask = ip("255.255.255.0")},
      {.interface_name = "wlan0", .interface_index = 3, .wifi = true, .address = ip("10.1.2.3"),
       .netmask = ip("255.255.0.0")},
      {.interface_name = "tun0", .interface_index = 4, .address = ip("172.16.0.9"), .netmask = ip("255.255.255.255")}};
  struct Case {
    const char* peer;
    bool inside;
  } cases[] = {{"192.168.1.1", true},  {"192.168.1.255", true}, {"192.168.2.1", false}, {"10.1.200.4", true},
               {"10.2.0.1", false},    {"172.16.0.9", true},    {"172.16.0.10", false}, {"8.8.8.8", false}};
  for (const auto& c : cases) EXPECT_EQ(inside_ipv4_subnet(up, ip(c.peer)), c.inside) << c.peer;
  EXPECT_FALSE(inside_ipv4_subnet({}, ip("192.168.1.1")));
}

TEST(NetworkInterfaces, DottedFormOfNetworkOrderAddresses) {
  for (const char* text : {"0.0.0.0", "10.77.0.1", "224.0.0.251", "255.255.255.255"}) EXPECT_EQ(dotted(ip(text)), text);
  for (const char* text : {"", "10.77.0", "10.77.0.256", "::1", "host.local", " 10.77.0.1"})
    EXPECT_EQ(ipv4_address(text), std::nullopt) << text;
}

TEST(NetworkInterfaces, AnUnparsableProbeTargetFailsWithoutASocket) {
  // The text fails to parse, which is reported as EINVAL, number 22 on Linux.
  auto local = system_network_interfaces()->local_ipv4_toward({"not-an-address", 80});
  ASSERT_FALSE(local.has_value());
  EXPECT_EQ(local.error(), "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace tavro::platform
