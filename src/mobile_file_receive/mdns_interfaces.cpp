/*
 * Turns the addresses of the up interfaces into a sorted list to publish on.
 * mdns_discover_interfaces filters them with is_publishable_ipv4 and collects them in a set, whose
 * ordering both sorts and drops duplicates; only when nothing is left does it ask the probe
 * targets. mdns_select_interfaces narrows such a list to its Wi-Fi entries.
 */
#include "mobile_file_receive/mdns_interfaces.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

#include "mobile_file_receive/log_target.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {

std::strong_ordering operator<=>(const MdnsInterface& a, const MdnsInterface& b) {
  if (auto c = ntohl(a.ip) <=> ntohl(b.ip); c != 0) return c;
  if (auto c = a.ip_value <=> b.ip_value; c != 0) return c;
  if (auto c = a.interface_index <=> b.interface_index; c != 0) return c;
  return a.wifi <=> b.wifi;
}

bool is_publishable_ipv4(in_addr_t address) {
  const std::uint32_t host = ntohl(address);
  return host != 0 && (host >> 24) != 127;
}

std::expected<std::vector<MdnsInterface>, std::string> mdns_discover_interfaces(
    const platform::NetworkInterfaces& interfaces, std::span<const platform::UdpTarget> probe_targets) {
  auto up = interfaces.up_interfaces();
  if (!up) return std::unexpected("Failed to enumerate Windows IPv4 interfaces: error " + std::to_string(up.error()));
  std::set<MdnsInterface> found;
  for (const auto& address : up->ipv4) {
    if (!is_publishable_ipv4(address.address)) continue;
    found.insert(MdnsInterface{address.address, address.address, address.interface_index, address.wifi});
  }
  if (!found.empty()) {
    std::vector<MdnsInterface> list(found.begin(), found.end());
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows IPv4 discovered interfaces={}",
             mdns_interface_list_text(list));
    return list;
  }
  for (const auto& target : probe_targets) {
    auto local = interfaces.local_ipv4_toward(target);
    // A target without a usable local address is passed over, and the first usable one ends the
    // search. The probe gives an address only, hence index 0 and no Wi-Fi.
    if (local && is_publishable_ipv4(*local)) return std::vector<MdnsInterface>{{*local, *local, 0, false}};
  }
  return std::unexpected(std::string("Failed to resolve Windows local IPv4 address for Bonjour publishing"));
}

std::vector<MdnsInterface> mdns_select_interfaces(const std::vector<MdnsInterface>& discovered) {
  const bool any_wifi = std::any_of(discovered.begin(), discovered.end(), [](const auto& i) { return i.wifi; });
  // Without this return a list of wired interfaces would be filtered down to nothing.
  if (!any_wifi) return discovered;
  std::vector<MdnsInterface> wifi;
  std::copy_if(discovered.begin(), discovered.end(), std::back_inserter(wifi), [](const auto& i) { return i.wifi; });
  return wifi;
}

std::string mdns_interface_list_text(const std::vector<MdnsInterface>& interfaces) {
  std::string out;
  for (const auto& i : interfaces) {
    if (!out.empty()) out += ',';
    out += platform::dotted(i.ip) + "#" + std::to_string(i.interface_index) + " wifi=" + (i.wifi ? "true" : "false");
  }
  return out;
}

}  // namespace tavro::mobile_file_receive
