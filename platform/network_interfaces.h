// The machine's network interfaces as the phone receiver sees them: which
// IPv4 and IPv6 addresses sit on which interface, and which local address a
// datagram toward some target would leave from.
//
// Guaranteed: `up_interfaces()` lists only interfaces that are up and running
// and not loopback (getifaddrs flags), each address once as the system lists
// it, with its interface's index (if_nametoindex) and whether the interface
// is Wi-Fi (/sys/class/net/<name>/wireless exists). Addresses are in network
// byte order. Nothing here sends a packet.
// Not guaranteed: the list stays true after the call; interfaces come and go.
// Threads: any; the calls share nothing.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

struct Ipv4InterfaceAddress {
  std::string interface_name;
  std::uint32_t interface_index = 0;
  bool wifi = false;
  in_addr_t address = 0;  // network byte order
  in_addr_t netmask = 0;  // network byte order
};

struct Ipv6InterfaceAddress {
  std::string interface_name;
  std::uint32_t interface_index = 0;
  std::array<std::uint8_t, 16> address{};
  unsigned prefix_length = 0;
};

struct UpInterfaces {
  std::vector<Ipv4InterfaceAddress> ipv4;
  std::vector<Ipv6InterfaceAddress> ipv6;
};

// An IPv4 address and UDP port, written "a.b.c.d" and a number.
struct UdpTarget {
  std::string address;
  std::uint16_t port = 0;
};

class NetworkInterfaces {
 public:
  virtual ~NetworkInterfaces() = default;

  // The addresses of every up, running, non-loopback interface. The error
  // is the errno of getifaddrs.
  virtual std::expected<UpInterfaces, int> up_interfaces() const = 0;

  // The local IPv4 address of a UDP socket bound to 0.0.0.0 port 0 and then
  // connected to `target` (a connect sends nothing). The error is the system
  // error text of the step that failed.
  virtual std::expected<in_addr_t, std::string> local_ipv4_toward(const UdpTarget& target) const = 0;
};

// The system's interfaces (getifaddrs, if_nametoindex, sysfs).
std::shared_ptr<NetworkInterfaces> system_network_interfaces();

// True when `address` lies in the subnet of one of `ipv4` (network byte order).
bool inside_ipv4_subnet(const std::vector<Ipv4InterfaceAddress>& ipv4, in_addr_t address);

// "a.b.c.d" of an address in network byte order.
std::string dotted(in_addr_t address);

// The address that "a.b.c.d" names, in network byte order; none for any
// other text.
std::optional<in_addr_t> ipv4_address(const std::string& text);

}  // namespace tavro::platform
