/*
 * Tests discovery, selection and ordering against a fake interfaces layer. A test fills `up` with
 * addresses or `routes` with the local address for a target, and reads `probed` to see which
 * targets were asked. Most results are compared through mdns_interface_list_text, so its format is
 * checked along the way.
 */
#include "mobile_file_receive/mdns_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "mobile_file_receive/log_target.h"
#include "platform/fake_network_interfaces.h"
#include "tests/support/log_capture.h"

namespace tavro::mobile_file_receive {
namespace {

// The parse result is dereferenced unchecked, so pass only well-formed dotted addresses.
in_addr_t ip(const char* text) { return *platform::ipv4_address(text); }

platform::Ipv4InterfaceAddress address(const char* name, std::uint32_t index, const char* at, bool wifi = false) {
  return {name, index, wifi, ip(at), ip("255.255.255.0")};
}

// The order matters: the fallback tests check which targets are asked before one gives a usable
// address.
const std::vector<platform::UdpTarget> targets{{"8.8.8.8", 80}, {"1.1.1.1", 80}, {"224.0.0.251", 5353}};

TEST(MdnsInterfaces, DiscoveryKeepsUsableAddressesOnceInAscendingOrder) {
  platform::FakeNetworkInterfaces fake;
  fake.up.ipv4 = {address("eth1", 3, "192.168.9.5"), address("eth0", 2, "10.0.0.7"), address("eth0", 2, "10.0.0.7"),
                  address("eth0", 2, "10.0.0.8"),    address("odd", 4, "127.0.0.2"), address("zero", 5, "0.0.0.0")};
  testing_support::LogCapture capture;
  auto found = mdns_discover_interfaces(fake, targets);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(mdns_interface_list_text(*found), "10.0.0.7#2 wifi=false,10.0.0.8#2 wifi=false,192.168.9.5#3 wifi=false");
  EXPECT_EQ(capture.messages(kLogTarget),
            std::vector<std::string>{"[desktop-receive-mobile-file] Windows IPv4 discovered interfaces=10.0.0.7#2 "
                                     "wifi=false,10.0.0.8#2 wifi=false,192.168.9.5#3 wifi=false"});
  EXPECT_TRUE(fake.probed.empty()) << "no probe when an interface has an address";
}

TEST(MdnsInterfaces, WifiIsPreferredWhenThereIsAny) {
  const std::vector<MdnsInterface> mixed{{ip("10.0.0.7"), ip("10.0.0.7"), 2, false},
                                         {ip("192.168.9.5"), ip("192.168.9.5"), 3, true}};
  // The wired entry has the lower address and comes first, yet it is dropped.
  EXPECT_EQ(mdns_interface_list_text(mdns_select_interfaces(mixed)), "192.168.9.5#3 wifi=true");
  const std::vector<MdnsInterface> wired{{ip("10.0.0.7"), ip("10.0.0.7"), 2, false},
                                         {ip("10.0.1.7"), ip("10.0.1.7"), 4, false}};
  EXPECT_EQ(mdns_select_interfaces(wired), wired);
}

TEST(MdnsInterfaces, WithoutAnAddressTheFirstUsableProbeGivesInterfaceZero) {
  platform::FakeNetworkInterfaces fake;
  fake.routes = {{"1.1.1.1", ip("172.20.0.9")}, {"224.0.0.251", ip("172.20.0.10")}};
  auto found = mdns_discover_interfaces(fake, targets);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(mdns_interface_list_text(*found), "172.20.0.9#0 wifi=false");
  EXPECT_EQ(fake.probed, (std::vector<std::string>{"8.8.8.8:80", "1.1.1.1:80"}));

  platform::FakeNetworkInterfaces loopback_route;
  loopback_route.routes = {{"8.8.8.8", ip("127.0.0.1")}, {"224.0.0.251", ip("10.9.9.9")}};
  EXPECT_EQ(mdns_interface_list_text(*mdns_discover_interfaces(loopback_route, targets)), "10.9.9.9#0 wifi=false");
}

TEST(MdnsInterfaces, DiscoveryFailures) {
  platform::FakeNetworkInterfaces broken;
  // A failed enumeration is reported with its number and does not fall back to the probes, unlike
  // an empty list.
  broken.enumeration_error = 12;
  EXPECT_EQ(mdns_discover_interfaces(broken, targets).error(), "Failed to enumerate Windows IPv4 interfaces: error 12");
  platform::FakeNetworkInterfaces nothing;
  EXPECT_EQ(mdns_discover_interfaces(nothing, targets).error(),
            "Failed to resolve Windows local IPv4 address for Bonjour publishing");
  // All three targets must have been tried before the search gives up.
  EXPECT_EQ(nothing.probed.size(), 3u);
}

TEST(MdnsInterfaces, OrderIsByAddressValueThenIndexThenWiredFirst) {
  // Neighbours show one rule each: a comes before b despite its higher index, and as text "10"
  // would sort before "9". b and c differ in index only, c and d in Wi-Fi only.
  const MdnsInterface a{ip("9.0.0.1"), ip("9.0.0.1"), 5, false};
  const MdnsInterface b{ip("10.0.0.1"), ip("10.0.0.1"), 1, false};
  const MdnsInterface c{ip("10.0.0.1"), ip("10.0.0.1"), 2, false};
  const MdnsInterface d{ip("10.0.0.1"), ip("10.0.0.1"), 2, true};
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
}

}  // namespace
}  // namespace tavro::mobile_file_receive
