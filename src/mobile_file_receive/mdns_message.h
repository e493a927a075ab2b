// The receiver's mDNS wire work, as pure functions: the one response packet
// it sends (announcement, answer and goodbye differ only in transaction ID,
// TTL and the optional service-enumeration record) and the reading of a
// query. DNS message format (RFC 1035) with the mDNS cache-flush bit (RFC
// 6762) and NSEC type bitmaps (RFC 4034); names are never compressed.
//
// Guaranteed: the reader looks only at the bytes it is given, follows at most
// 8 compression pointers per name and never reads outside the datagram; a
// datagram it cannot read whole is no match. Pure; any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mobile_file_receive/mdns_names.h"

namespace tavro::mobile_file_receive {

namespace dns_type {
inline constexpr std::uint16_t A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33, NSEC = 47, ANY = 255;
}

inline constexpr std::string_view kServiceEnumerationName = "_services._dns-sd._udp.local.";
inline constexpr std::uint32_t kRecordTtl = 4500;
inline constexpr std::uint32_t kGoodbyeTtl = 0;

struct MdnsQueryMatch {
  std::uint16_t transaction_id = 0;
  bool unicast_response = false;
  bool service_enumeration = false;
  friend bool operator==(const MdnsQueryMatch&, const MdnsQueryMatch&) = default;
};

// Appends `name` as labels ending in a zero byte (trailing dots dropped);
// "Invalid mDNS label: <label>" for a label of 0 or more than 63 bytes.
std::expected<void, std::string> mdns_encode_name(std::vector<std::uint8_t>& out, std::string_view name);

// Appends NSEC RDATA: `next_name`, then the type bitmap of `types`.
std::expected<void, std::string> mdns_write_nsec_rdata(std::vector<std::uint8_t>& out, std::string_view next_name,
                                                       std::span<const std::uint16_t> types);

// Appends the instance's NSEC record (types TXT and SRV, cache-flush class).
std::expected<void, std::string> mdns_write_nsec_record(std::vector<std::uint8_t>& out, std::string_view owner,
                                                        std::uint32_t ttl, std::string_view next_name);

// Trailing dots removed, A-Z lowered, every other byte kept.
std::string mdns_normalize_name(std::string_view name);

// The response packet: header, then the enumeration PTR (when asked), the
// device-info TXT, the service PTR, and as additional records the SRV, the
// instance's empty TXT, the host's A record of `ipv4` and the two NSEC
// records. The error is a label error or "mDNS record data is too large".
std::expected<std::vector<std::uint8_t>, std::string> mdns_response_packet(const MdnsNames& names, in_addr_t ipv4,
                                                                           std::uint32_t ttl, bool service_enumeration,
                                                                           std::uint16_t transaction_id);

// A match when some question asks for one of the receiver's names with a
// type it answers (class IN or ANY); none otherwise.
std::optional<MdnsQueryMatch> mdns_query_answer(std::span<const std::uint8_t> datagram,
                                                std::string_view service_type_name, std::string_view instance_name,
                                                std::string_view host_name);

}  // namespace tavro::mobile_file_receive
