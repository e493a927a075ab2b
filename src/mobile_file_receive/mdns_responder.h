// The receiver's own mDNS responders, one thread per address family of each
// published interface: announce, answer the queries that ask for the
// receiver's names (by unicast to the asker, then by multicast), announce
// again after more than 4 whole seconds without one, and say goodbye three
// times (TTL 0) when the stop flag is set.
//
// Guaranteed: a responder answers only datagrams that arrived on its own
// interface from an on-link source: its socket is bound to the interface's
// device, receives only the groups it joined on that interface
// (IP_MULTICAST_ALL off) and checks each datagram's arrival interface
// (IP_PKTINFO) and source; otherwise one link would learn an address of
// another link it cannot reach. A datagram longer than the 2048-byte buffer
// is a receive error (MSG_TRUNC), not a query. Nothing but the stop flag
// ends the loop.
// Threads: each responder owns its socket, names and clock value; it shares
// only the stop flag.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "mobile_file_receive/mdns_names.h"

namespace tavro::mobile_file_receive {

inline constexpr std::uint16_t kMdnsPort = 5353;
inline constexpr std::size_t kMdnsReceiveBuffer = 2048;
inline constexpr std::chrono::milliseconds kResponderPause{100};
inline constexpr std::chrono::milliseconds kGoodbyePause{120};
inline constexpr int kGoodbyeCount = 3;

struct Ipv6Prefix {
  std::array<std::uint8_t, 16> address{};
  unsigned length = 0;
};

// The sources a responder counts as on its link: the IPv4 subnet of its
// address, and for IPv6 the link-local range and the interface's prefixes.
struct OnLinkSources {
  in_addr_t ipv4 = 0;
  in_addr_t ipv4_netmask = 0xFFFFFFFF;  // network byte order; /32 when unknown
  std::vector<Ipv6Prefix> ipv6;
  bool ipv4_on_link(in_addr_t source) const;
  bool ipv6_on_link(const in6_addr& source) const;
};

struct ResponderSetup {
  int socket = -1;  // owned; prepared by open_mdns_socket_v4/_v6
  std::shared_ptr<std::atomic<bool>> stop_flag;
  MdnsNames names;
  in_addr_t ipv4 = 0;                 // the address the A record carries
  std::uint32_t interface_index = 0;  // 0: the default route's address, any interface
  OnLinkSources on_link;
};

// The IPv4 socket: reuse, bound to 0.0.0.0:5353, joined to 224.0.0.251 on
// `ip`, multicast out through `ip` with TTL 255 and loop, non-blocking. The
// error is the failing step's text with the system's text.
std::expected<int, std::string> open_mdns_socket_v4(in_addr_t ip, std::uint32_t interface_index);
// The IPv6 socket: reuse, v6-only, bound to [::]:5353, joined to ff02::fb on
// the interface, multicast out through it with 255 hops and loop,
// non-blocking.
std::expected<int, std::string> open_mdns_socket_v6(std::uint32_t interface_index);

void mdns_responder_v4(ResponderSetup setup);
void mdns_responder_v6(ResponderSetup setup);

}  // namespace tavro::mobile_file_receive
