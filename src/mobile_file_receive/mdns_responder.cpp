/*
 * Answers mDNS queries for the receiver and announces it on one interface per thread, with IPv4
 * and IPv6 sharing a single loop. The open functions prepare a non-blocking socket on the mDNS
 * port, and the responder that receives it in its setup closes it at the end. Each pass takes at
 * most one datagram, drops it unless family, interface and sender address fit, answers a match to
 * both the sender and the group, and re-announces when the last group message is old enough. Once
 * the shared stop flag is set, the loop ends and goodbyes are sent before the socket closes.
 */
#include "mobile_file_receive/mdns_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "base/os_error.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/mdns_message.h"
#include "platform/network_interfaces.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

// An int on purpose, since set_option passes the size of its argument; used for the IPv4 TTL and
// the IPv6 hop limit alike. mDNS packets are customarily sent with 255.
constexpr int kMulticastHops = 255;

// One socket setup step: on failure the socket is closed and the text is
// the step's with the system's error.
class SocketSteps {
 public:
  // Takes charge of the descriptor: a chain must end in result(), which either hands it back or
  // closes it. There is no destructor to do so.
  explicit SocketSteps(int fd) : fd_(fd) {}
  bool ok() const { return error_.empty(); }
  template <class F>
  SocketSteps& step(F&& call, std::string_view failure) {
    // After the first failure later calls are skipped, so the first error is the one reported. The
    // system's text is read right after the call, before anything else can change errno. The
    // message is a parameter, not a compile-time constant, hence the runtime format.
    if (ok() && !call()) error_ = fmt::format(fmt::runtime(failure), base::last_os_error_text());
    return *this;
  }
  std::expected<int, std::string> result() {
    if (ok()) return fd_;
    close(fd_);
    return std::unexpected(error_);
  }

 private:
  int fd_;
  std::string error_;
};

// The option's size comes from T, so the argument's type must be what the kernel expects: a plain
// 1 is sent as an int, a membership as its whole struct.
template <class T>
bool set_option(int fd, int level, int name, const T& value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool bind_to_device(int fd, std::uint32_t interface_index) {
  // Index 0 means no particular interface, so the socket stays unbound to a device and the step
  // counts as done.
  if (interface_index == 0) return true;
  char name[IF_NAMESIZE] = {};
  if (!if_indextoname(interface_index, name)) return false;
  return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, static_cast<socklen_t>(std::strlen(name))) == 0;
}

bool set_nonblocking(int fd) {
  // The present flags are read first and kept, because F_SETFL replaces the whole set.
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in v4_group() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kMdnsPort);
  inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
  return to;
}

sockaddr_in6 v6_group(std::uint32_t interface_index) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(kMdnsPort);
  // ff02:: addresses are valid on a single link only, so the scope tells the kernel which
  // interface to send on.
  to.sin6_scope_id = interface_index;
  inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
  return to;
}

std::string address_text(const sockaddr_storage& from) {
  char text[INET6_ADDRSTRLEN] = {};
  if (from.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(from);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(a.sin_port));
  }
  const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
  inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
  if (a.sin6_scope_id != 0) return fmt::format("[{}%{}]:{}", text, a.sin6_scope_id, ntohs(a.sin6_port));
  return fmt::format("[{}]:{}", text, ntohs(a.sin6_port));
}

// Builds the response packet and sends it to `to`; failures are logged.
void mdns_record_build(int fd, const sockaddr* to, socklen_t to_length, const MdnsNames& names, in_addr_t ipv4,
                       std::uint32_t ttl, bool service_enumeration, std::uint16_t transaction_id) {
  // A packet that cannot be built or sent costs only that one message; the responder carries on
  // and nothing is reported to the caller.
  auto packet = mdns_response_packet(names, ipv4, ttl, service_enumeration, transaction_id);
  if (!packet) {
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows mDNS packet build failed: {}", packet.error());
    return;
  }
  if (sendto(fd, packet->data(), packet->size(), MSG_NOSIGNAL, to, to_length) < 0)
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows mDNS send failed: {}", base::last_os_error_text());
}

struct Received {
  std::size_t length = 0;
  sockaddr_storage from{};
  std::uint32_t arrival_index = 0;  // 0 when the system did not say
};

enum class ReceiveState { Datagram, Nothing, Failed };

// Fetches one waiting datagram without blocking. The error text is filled only for Failed, and the
// sender and arrival interface are meaningful only for Datagram.
ReceiveState receive_one(int fd, std::array<std::uint8_t, kMdnsReceiveBuffer>& buffer, Received& got,
                         std::string& error) {
  iovec io{buffer.data(), buffer.size()};
  // Control messages are read through cmsghdr pointers, so the raw bytes need that type's
  // alignment.
  alignas(cmsghdr) char control[256];
  msghdr message{};
  message.msg_name = &got.from;
  message.msg_namelen = sizeof got.from;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // With MSG_TRUNC Linux returns the datagram's real length even when it exceeds the buffer, so n
  // may be larger than what was stored.
  const ssize_t n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveState::Nothing;
    error = base::last_os_error_text();
    return ReceiveState::Failed;
  }
  // A cut datagram is refused whole. Passing on its length would let the parser's span reach past
  // the buffer.
  if ((message.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(n) > buffer.size()) {
    error = base::os_error_text(EMSGSIZE);
    return ReceiveState::Failed;
  }
  got.length = static_cast<std::size_t>(n);
  // The arrival interface comes as a control message because the socket was opened with packet
  // info switched on. It is copied out with memcpy, as the data may not be aligned for the struct.
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      got.arrival_index = static_cast<std::uint32_t>(info.ipi_ifindex);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      got.arrival_index = info.ipi6_ifindex;
    }
  }
  return ReceiveState::Datagram;
}

enum class Family { V4, V6 };

// Takes setup by value because the thread outlives the call that started it. The socket in it
// belongs to this function until the close at the end.
void run_responder(ResponderSetup setup, Family family) {
  const bool v6 = family == Family::V6;
  const std::string ip = platform::dotted(setup.ipv4);
  if (v6) {
    LOG_INFO(kLogTarget,
             "[desktop-receive-mobile-file] Windows IPv6 mDNS publisher started instance={} host={} ipv4={} "
             "interfaceIndex={}",
             setup.names.instance_name, setup.names.host_name, ip, setup.interface_index);
  } else {
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows mDNS publisher started instance={} host={} ip={}",
             setup.names.instance_name, setup.names.host_name, ip);
  }
  const sockaddr_in group4 = v4_group();
  const sockaddr_in6 group6 = v6_group(setup.interface_index);
  const auto* group = v6 ? reinterpret_cast<const sockaddr*>(&group6) : reinterpret_cast<const sockaddr*>(&group4);
  const socklen_t group_length = v6 ? sizeof group6 : sizeof group4;
  // Group messages carry transaction id 0; only the direct reply to a sender repeats the query's
  // id.
  auto send_to_group = [&](std::uint32_t ttl, bool enumeration) {
    mdns_record_build(setup.socket, group, group_length, setup.names, setup.ipv4, ttl, enumeration, 0);
  };

  std::array<std::uint8_t, kMdnsReceiveBuffer> buffer{};
  // Starting at the epoch makes the first pass announce again right after the send below, unless a
  // matched query has already updated the time.
  std::chrono::system_clock::time_point last_announcement{};  // the Unix epoch
  send_to_group(kRecordTtl, false);
  // The flag is looked at once per pass, so a stop is noticed after the current pass and its
  // pause. If it is set before the start, the goodbyes still go out.
  while (!setup.stop_flag->load()) {
    // Made anew on each pass, so an interface index from an earlier datagram cannot carry over
    // when this one brings none.
    Received got;
    std::string error;
    switch (receive_one(setup.socket, buffer, got, error)) {
      case ReceiveState::Nothing: break;
      case ReceiveState::Failed:
        LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows {}mDNS recv failed: {}", v6 ? "IPv6 " : "", error);
        break;
      case ReceiveState::Datagram: {
        const bool own_family = got.from.ss_family == (v6 ? AF_INET6 : AF_INET);
        // With a known interface the arrival index must equal it, so a datagram whose arrival
        // interface the system did not report is dropped. With index 0 any interface will do.
        const bool own_link = setup.interface_index == 0 || got.arrival_index == setup.interface_index;
        bool on_link = false;
        if (got.from.ss_family == AF_INET)
          on_link = setup.on_link.ipv4_on_link(reinterpret_cast<const sockaddr_in&>(got.from).sin_addr.s_addr);
        else if (got.from.ss_family == AF_INET6)
          on_link = setup.on_link.ipv6_on_link(reinterpret_cast<const sockaddr_in6&>(got.from).sin6_addr);
        // This break leaves the switch, not the loop, so a dropped datagram still reaches the
        // announcement check and the pause.
        if (!own_family || !own_link || !on_link) break;
        const auto match = mdns_query_answer(std::span(buffer.data(), got.length), setup.names.service_type_name,
                                             setup.names.instance_name, setup.names.host_name);
        if (!match) break;
        if (v6) {
          LOG_INFO(kLogTarget,
                   "[desktop-receive-mobile-file] Windows IPv6 mDNS query matched interfaceIndex={} from={} bytes={} "
                   "transactionId={} unicastResponse={}",
                   setup.interface_index, address_text(got.from), got.length, match->transaction_id,
                   match->unicast_response);
        } else {
          LOG_INFO(kLogTarget,
                   "[desktop-receive-mobile-file] Windows mDNS query matched ip={} from={} bytes={} transactionId={} "
                   "unicastResponse={}",
                   ip, address_text(got.from), got.length, match->transaction_id, match->unicast_response);
        }
        // The length must suit the socket's family, not the larger sockaddr_storage; the family
        // check above makes the choice fit the sender.
        const socklen_t from_length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        // The sender gets a direct reply and the group gets the same records, whether or not a
        // unicast response was asked for; that wish is only logged.
        mdns_record_build(setup.socket, reinterpret_cast<const sockaddr*>(&got.from), from_length, setup.names,
                          setup.ipv4, kRecordTtl, match->service_enumeration, match->transaction_id);
        send_to_group(kRecordTtl, match->service_enumeration);
        // The group answer serves as an announcement too, so the periodic one is put off from
        // here.
        last_announcement = std::chrono::system_clock::now();
        break;
      }
    }
    const auto now = std::chrono::system_clock::now();
    // The cast drops fractions: 4.9 seconds count as 4 and wait, 5.0 count as 5 and send. A system
    // clock set back would otherwise silence announcements until it caught up, so an earlier time
    // sends at once.
    if (now < last_announcement ||
        std::chrono::duration_cast<std::chrono::seconds>(now - last_announcement).count() > 4) {
      send_to_group(kRecordTtl, false);
      last_announcement = now;
    }
    // Receiving never blocks, so this pause keeps the loop from spinning. It also limits intake to
    // one datagram per pause, with the rest waiting in the socket's queue.
    std::this_thread::sleep_for(kResponderPause);
  }
  // The pause follows the last goodbye as well, so whoever joins this thread waits at least
  // kGoodbyeCount times kGoodbyePause.
  for (int i = 0; i < kGoodbyeCount; ++i) {
    send_to_group(kGoodbyeTtl, false);
    std::this_thread::sleep_for(kGoodbyePause);
  }
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows {}mDNS publisher stopped", v6 ? "IPv6 " : "");
  // Closed last because the goodbyes go out through this socket.
  close(setup.socket);
}

}  // namespace

bool OnLinkSources::ipv4_on_link(in_addr_t source) const { return (source & ipv4_netmask) == (ipv4 & ipv4_netmask); }

bool OnLinkSources::ipv6_on_link(const in6_addr& source) const {
  const std::uint8_t* s = source.s6_addr;
  // Link-local senders need no listed prefix. The mask keeps the top two bits of the second byte,
  // so fe80 to febf pass and fec0 does not.
  if (s[0] == 0xFE && (s[1] & 0xC0) == 0x80) return true;  // fe80::/10
  for (const auto& prefix : ipv6) {
    unsigned bits = prefix.length;
    bool same = true;
    for (std::size_t i = 0; i < 16 && bits > 0 && same; ++i) {
      // Compares byte by byte. A /60 prefix takes seven whole bytes with mask 0xFF, then 4 bits
      // with mask 0xF0, and ignores the rest. The first difference ends the loop, and so does the
      // sixteenth byte.
      const unsigned take = bits >= 8 ? 8 : bits;
      const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - take));
      same = (s[i] & mask) == (prefix.address[i] & mask);
      bits -= take;
    }
    if (same) return true;
  }
  return false;
}

std::expected<int, std::string> open_mdns_socket_v4(in_addr_t ip, std::uint32_t interface_index) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return std::unexpected("Failed to create Windows mDNS socket: " + base::last_os_error_text());
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kMdnsPort);
  ip_mreq membership{};
  inet_pton(AF_INET, "224.0.0.251", &membership.imr_multiaddr);
  membership.imr_interface.s_addr = ip;
  in_addr out{};
  out.s_addr = ip;
  SocketSteps steps(fd);
  // Address reuse must come before bind, since the sockets of several interfaces and other mDNS
  // programs share port 5353.
  steps.step([&] { return set_option(fd, SOL_SOCKET, SO_REUSEADDR, 1); }, "Failed to configure Windows mDNS socket reuse: {}")
      .step([&] { return bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0; },
            "Failed to bind Windows mDNS port 5353: {}")
      .step([&] {
              // Linux otherwise also delivers datagrams for groups joined by other sockets on the
              // machine; switching IP_MULTICAST_ALL off limits this one to its own membership.
              return set_option(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership) &&
                     set_option(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);
            },
            "Failed to join Windows mDNS multicast group: {}")
      .step([&] {
              // Sets the interface for outgoing group messages, ties the socket to the device and
              // asks for packet info, without which the responder could not match arrivals to its
              // interface.
              return set_option(fd, IPPROTO_IP, IP_MULTICAST_IF, out) && bind_to_device(fd, interface_index) &&
                     set_option(fd, IPPROTO_IP, IP_PKTINFO, 1);
            },
            "Failed to configure Windows mDNS multicast interface: {}")
      .step([&] { return set_option(fd, IPPROTO_IP, IP_MULTICAST_TTL, kMulticastHops); },
            "Failed to configure Windows mDNS multicast hop limit: {}")
      .step([&] { return set_option(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1); },
            "Failed to configure Windows mDNS multicast loop: {}")
      .step([&] { return set_nonblocking(fd); }, "Failed to configure Windows mDNS socket nonblocking: {}");
  return steps.result();
}

std::expected<int, std::string> open_mdns_socket_v6(std::uint32_t interface_index) {
  const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return std::unexpected("Failed to create Windows IPv6 mDNS socket: " + base::last_os_error_text());
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(kMdnsPort);
  ipv6_mreq membership{};
  inet_pton(AF_INET6, "ff02::fb", &membership.ipv6mr_multiaddr);
  membership.ipv6mr_interface = interface_index;
  SocketSteps steps(fd);
  // IPV6_V6ONLY also has to precede bind: it keeps this socket off IPv4 traffic, so it can hold
  // the port beside the IPv4 socket.
  steps.step([&] { return set_option(fd, SOL_SOCKET, SO_REUSEADDR, 1); },
             "Failed to configure Windows IPv6 mDNS socket reuse: {}")
      .step([&] { return set_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1); },
            "Failed to configure Windows IPv6-only mDNS socket: {}")
      .step([&] { return bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0; },
            "Failed to bind Windows IPv6 mDNS port 5353: {}")
      .step([&] {
              return set_option(fd, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, membership) &&
                     set_option(fd, IPPROTO_IPV6, IPV6_MULTICAST_ALL, 0);
            },
            "Failed to join Windows IPv6 mDNS multicast group: {}")
      .step([&] {
              // The IPv6 counterpart picks the outgoing interface by index, not by address;
              // IPV6_RECVPKTINFO is what makes the arrival index appear in receive_one.
              return set_option(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, interface_index) &&
                     bind_to_device(fd, interface_index) && set_option(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
            },
            "Failed to configure Windows IPv6 mDNS multicast interface: {}")
      .step([&] { return set_option(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1); },
            "Failed to configure Windows IPv6 mDNS multicast loop: {}")
      .step([&] { return set_option(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, kMulticastHops); },
            "Failed to configure Windows IPv6 mDNS multicast hops: {}")
      .step([&] { return set_nonblocking(fd); }, "Failed to configure Windows IPv6 mDNS socket nonblocking: {}");
  return steps.result();
}

// Two plain functions with the same signature, so the publisher can pass either as the thread body
// without knowing about Family.
void mdns_responder_v4(ResponderSetup setup) { run_responder(std::move(setup), Family::V4); }
void mdns_responder_v6(ResponderSetup setup) { run_responder(std::move(setup), Family::V6); }

}  // namespace tavro::mobile_file_receive
