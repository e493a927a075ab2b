// Which IPv4 interfaces the receiver publishes on: the usable addresses of
// the up interfaces (loopback, 0.0.0.0 and 127.0.0.0/8 never), in ascending
// address order, each once; when there are none, the local address of the
// default route; and of those, only the Wi-Fi ones when there is any.
//
// Threads: any; asks the interfaces layer only.
#pragma once

#include <netinet/in.h>

#include <compare>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/network_interfaces.h"

namespace tavro::mobile_file_receive {

struct MdnsInterface {
  in_addr_t ip = 0;                  // network byte order
  std::uint32_t ip_value = 0;        // the same address as the DNS-SD registration takes it
  std::uint32_t interface_index = 0;  // 0 for the default route's address
  bool wifi = false;

  friend bool operator==(const MdnsInterface&, const MdnsInterface&) = default;
  // Address by its numeric value, then ip_value, index, and wired before Wi-Fi.
  friend std::strong_ordering operator<=>(const MdnsInterface& a, const MdnsInterface& b);
};

// The discovered interfaces in ascending order. Errors: "Failed to enumerate
// Windows IPv4 interfaces: error {}" (the errno) and "Failed to resolve
// Windows local IPv4 address for Bonjour publishing" when no interface and
// no probe target gave an address. Logs the discovered list.
std::expected<std::vector<MdnsInterface>, std::string> mdns_discover_interfaces(
    const platform::NetworkInterfaces& interfaces, std::span<const platform::UdpTarget> probe_targets);

// The Wi-Fi interfaces when there is any, else all of them, order kept.
std::vector<MdnsInterface> mdns_select_interfaces(const std::vector<MdnsInterface>& discovered);

// "10.0.0.5#3 wifi=true,192.168.1.9#2 wifi=false".
std::string mdns_interface_list_text(const std::vector<MdnsInterface>& interfaces);

// True for an address the receiver may publish: not 0.0.0.0, not 127/8.
bool is_publishable_ipv4(in_addr_t address);

}  // namespace tavro::mobile_file_receive
