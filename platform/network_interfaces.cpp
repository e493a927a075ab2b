/*
 * Reads interface addresses from the system and asks the kernel which local address it would use
 * toward a target. Addresses stay in network byte order from the socket structures through the
 * subnet test to the text conversion, so no step swaps bytes. ipv4_address() and dotted() are the
 * two ends where text is parsed and produced.
 */
#include "platform/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/os_error.h"

namespace tavro::platform {
namespace {

// A lookup that fails counts as not Wi-Fi.
bool is_wifi(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::path("/sys/class/net") / name / "wireless", ignored);
}

// Counts the set bits, which is the prefix length for a contiguous mask: ffff:ffff:ffff:ffff:: has
// eight bytes of 8 bits, giving 64.
unsigned prefix_length_of(const sockaddr_in6& mask) {
  unsigned bits = 0;
  for (std::uint8_t byte : mask.sin6_addr.s6_addr) bits += static_cast<unsigned>(std::popcount(byte));
  return bits;
}

class SystemNetworkInterfaces : public NetworkInterfaces {
 public:
  std::expected<UpInterfaces, int> up_interfaces() const override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::unexpected(errno);
    UpInterfaces up;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      // getifaddrs reports an interface without an address as an entry with a null ifa_addr.
      if (!entry->ifa_addr || !entry->ifa_name) continue;
      const unsigned flags = entry->ifa_flags;
      if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
      const std::string name = entry->ifa_name;
      if (entry->ifa_addr->sa_family == AF_INET) {
        Ipv4InterfaceAddress address;
        address.interface_name = name;
        // The index is 0 if the interface has vanished since getifaddrs listed it.
        address.interface_index = if_nametoindex(entry->ifa_name);
        address.wifi = is_wifi(name);
        address.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (entry->ifa_netmask) address.netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        up.ipv4.push_back(std::move(address));
      } else if (entry->ifa_addr->sa_family == AF_INET6) {
        Ipv6InterfaceAddress address;
        address.interface_name = name;
        address.interface_index = if_nametoindex(entry->ifa_name);
        std::memcpy(address.address.data(), reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr.s6_addr,
                    16);
        if (entry->ifa_netmask) address.prefix_length = prefix_length_of(*reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask));
        up.ipv6.push_back(std::move(address));
      }
    }
    // Everything kept in `up` was copied out of the list, so nothing points into it once it is
    // freed.
    freeifaddrs(list);
    return up;
  }

  std::expected<in_addr_t, std::string> local_ipv4_toward(const UdpTarget& target) const override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target.port);
    // Parsed before the socket is opened, so bad text returns with no descriptor to close.
    const auto address = ipv4_address(target.address);
    if (!address) return std::unexpected(base::os_error_text(EINVAL));
    to.sin_addr.s_addr = *address;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return std::unexpected(base::last_os_error_text());
    std::expected<in_addr_t, std::string> result;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connecting a UDP socket makes the kernel choose a route and with it the source address,
    // which getsockname then reads. The chain stops at the first failure, so errno belongs to that
    // step.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      // The text is taken before close(), which may change errno.
      result = std::unexpected(base::last_os_error_text());
    } else {
      result = local.sin_addr.s_addr;
    }
    close(fd);
    return result;
  }
};

}  // namespace

std::shared_ptr<NetworkInterfaces> system_network_interfaces() { return std::make_shared<SystemNetworkInterfaces>(); }

bool inside_ipv4_subnet(const std::vector<Ipv4InterfaceAddress>& ipv4, in_addr_t address) {
  for (const auto& entry : ipv4) {
    if ((entry.address & entry.netmask) == (address & entry.netmask)) return true;
  }
  return false;
}

std::string dotted(in_addr_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr in{};
  in.s_addr = address;
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

std::optional<in_addr_t> ipv4_address(const std::string& text) {
  in_addr parsed{};
  // inet_pton returns 1 only when the whole text is a valid address; "10.77.0" gives 0.
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  return parsed.s_addr;
}

}  // namespace tavro::platform
