// The names the receiver publishes, formed from the computer's name.
//
// Guaranteed: pure functions; any thread. The instance label keeps letter
// case and every character but "." and NUL (which become "-"), at most 63
// characters; the host label is "tavro-" and at most 50 lower-case ASCII
// letters, digits and "-" from it, or "tavro" alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::mobile_file_receive {

inline constexpr std::string_view kServiceType = "_zembrolin._tcp";
inline constexpr std::string_view kServiceDomain = "local.";

struct MdnsNames {
  std::string instance_label;    // "DESKTOP-AB12CD"
  std::string host_label;        // "tavro-desktop-ab12cd"
  std::string service_type_name; // "_zembrolin._tcp.local."
  std::string instance_name;     // "DESKTOP-AB12CD._zembrolin._tcp.local."
  std::string host_name;         // "tavro-desktop-ab12cd.local."
  std::string device_info_name;  // "DESKTOP-AB12CD._device-info._tcp.local."
};

// Every "." and NUL replaced by "-".
std::string mdns_name_sanitize(std::string_view text);

// The names for a computer name as its source gave it; a missing name, one
// that is not UTF-8 or one that is blank gives "Tavro".
MdnsNames mdns_names_for(const std::optional<std::string>& computer_name);

}  // namespace tavro::mobile_file_receive
