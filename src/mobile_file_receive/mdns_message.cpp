/*
 * Writes and reads the DNS messages by which the receiver is found on the local network.
 * mdns_response_packet writes a 12-byte header and then appends the records to the same buffer
 * through write_record; the first failure ends the packet with its error text. mdns_query_answer
 * goes the other way: it walks the questions with read_name and compares names in the form
 * mdns_normalize_name gives. Names are written in full, while the reader also follows compression
 * pointers.
 */
#include "mobile_file_receive/mdns_message.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace tavro::mobile_file_receive {
namespace {

constexpr std::uint16_t kClassIn = 1;
// The top bit of the class field. On a record it tells listeners to replace what they have cached,
// so the PTR records, which other hosts may share, go without it. In a question the same bit asks
// for a unicast reply.
constexpr std::uint16_t kCacheFlush = 0x8000;
constexpr std::uint16_t kReceiverSrvPort = 8080;
// Bounds the walk through a name, as a pointer may lead back to itself and would otherwise loop
// forever.
constexpr int kMostPointers = 8;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  // High byte first, as DNS requires: 8080 is 0x1F90 and goes out as 1F 90.
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v >> 16));
  put16(out, static_cast<std::uint16_t>(v));
}

// Owner, type, class and TTL, then the RDATA that `rdata` appends, with
// RDLENGTH filled in afterwards.
template <class Rdata>
std::expected<void, std::string> write_record(std::vector<std::uint8_t>& out, std::string_view owner,
                                              std::uint16_t type, std::uint16_t klass, std::uint32_t ttl,
                                              Rdata&& rdata) {
  // On a failure the bytes appended so far stay in `out`, so the caller has to drop the buffer.
  if (auto encoded = mdns_encode_name(out, owner); !encoded) return encoded;
  put16(out, type);
  put16(out, klass);
  put32(out, ttl);
  // Kept as an offset, not a pointer, because appending the RDATA can move the vector's storage.
  const std::size_t length_at = out.size();
  put16(out, 0);
  if (auto written = rdata(out); !written) return written;
  // The 2 takes off the length field itself: an A record adds 4 bytes after it, so 6 - 2 gives 4.
  const std::size_t length = out.size() - length_at - 2;
  if (length > 0xFFFF) return std::unexpected(std::string("mDNS record data is too large"));
  out[length_at] = static_cast<std::uint8_t>(length >> 8);
  out[length_at + 1] = static_cast<std::uint8_t>(length);
  return {};
}

std::uint16_t get16(std::span<const std::uint8_t> d, std::size_t at) {
  // Does no bounds check; the caller must know that both bytes lie inside the datagram.
  return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

// Reads the name at `at`; on success `at` is just past it. None when a
// step falls outside the datagram or a 9th pointer is met.
std::optional<std::string> read_name(std::span<const std::uint8_t> d, std::size_t& at) {
  std::string name;
  bool first_label = true;
  std::size_t p = at;
  std::optional<std::size_t> end;
  int pointers = 0;
  for (;;) {
    if (p >= d.size()) return std::nullopt;
    const std::uint8_t byte = d[p];
    // Two set top bits mark a pointer, and the other 14 bits are an offset from the start of the
    // datagram: C0 0C leads to byte 12, where the first question begins.
    if (byte >= 0xC0) {
      if (pointers == kMostPointers || p + 1 >= d.size()) return std::nullopt;
      ++pointers;
      // Only the first pointer fixes the end, since the caller's data goes on right after it,
      // however far the chain leads.
      if (!end) end = p + 2;
      p = static_cast<std::size_t>((byte & 0x3F) << 8 | d[p + 1]);
      continue;
    }
    if (byte == 0) {
      // `at` changes only here, so a failed read leaves it where it was.
      at = end ? *end : p + 1;
      return name + ".";
    }
    // A label may reach exactly to the end of the datagram; the check at the top of the loop then
    // fails for lack of a closing zero byte.
    if (p + 1 + byte > d.size()) return std::nullopt;
    const std::string_view label(reinterpret_cast<const char*>(d.data() + p + 1), byte);
    if (!first_label) name += '.';
    first_label = false;
    name += base::utf8_lossy(label);
    p += 1 + byte;
  }
}

}  // namespace

// Writes each label after its length and closes with a zero byte: "a.local." becomes 1 a 5 local
// 0. Trailing dots make no difference, but an empty name is an error.
std::expected<void, std::string> mdns_encode_name(std::vector<std::uint8_t>& out, std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A length above 63 would need the top two bits, which mark pointers. An empty label would
    // write the zero that ends the name too early.
    if (label.empty() || label.size() > 63) return std::unexpected("Invalid mDNS label: " + std::string(label));
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  out.push_back(0);
  return {};
}

// After the next name comes one bitmap for each used window, a window being the types that share a
// high byte. Windows go out in ascending order, and empty ones are left out.
std::expected<void, std::string> mdns_write_nsec_rdata(std::vector<std::uint8_t>& out, std::string_view next_name,
                                                       std::span<const std::uint16_t> types) {
  if (auto encoded = mdns_encode_name(out, next_name); !encoded) return encoded;
  std::array<bool, 256> windows{};
  for (std::uint16_t t : types) windows[t >> 8] = true;
  for (unsigned window = 0; window < 256; ++window) {
    if (!windows[window]) continue;
    std::array<std::uint8_t, 32> bitmap{};
    std::size_t highest = 0;
    for (std::uint16_t t : types) {
      if ((t >> 8) != window) continue;
      const std::size_t byte = (t & 0xFF) >> 3;
      // The lowest type of a byte takes its highest bit. TXT (16) sets 0x80 in byte 2 and SRV (33)
      // sets 0x40 in byte 4, so the block is 00 05 00 00 80 00 40.
      bitmap[byte] |= static_cast<std::uint8_t>(0x80 >> (t & 7));
      highest = std::max(highest, byte);
    }
    out.push_back(static_cast<std::uint8_t>(window));
    // The length stops at the last byte with a bit set, so trailing zeros are not sent.
    out.push_back(static_cast<std::uint8_t>(highest + 1));
    out.insert(out.end(), bitmap.begin(), bitmap.begin() + static_cast<std::ptrdiff_t>(highest + 1));
  }
  return {};
}

std::expected<void, std::string> mdns_write_nsec_record(std::vector<std::uint8_t>& out, std::string_view owner,
                                                        std::uint32_t ttl, std::string_view next_name) {
  // Must match the types mdns_response_packet writes for the instance name, because NSEC denies
  // all others.
  static constexpr std::uint16_t types[] = {dns_type::TXT, dns_type::SRV};
  return write_record(out, owner, dns_type::NSEC, kCacheFlush | kClassIn, ttl,
                      [&](auto& o) { return mdns_write_nsec_rdata(o, next_name, types); });
}

std::string mdns_normalize_name(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string out(name);
  // Folds ASCII letters only and leaves other bytes alone. With the trailing dots gone, a name
  // from read_name, which ends in a dot, equals a configured one without it.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> mdns_response_packet(const MdnsNames& names, in_addr_t ipv4,
                                                                           std::uint32_t ttl, bool service_enumeration,
                                                                           std::uint16_t transaction_id) {
  std::vector<std::uint8_t> out;
  out.reserve(512);
  put16(out, transaction_id);
  // The response and authoritative bits. The four counts that follow are questions, answers,
  // authority and additional records.
  put16(out, 0x8400);
  put16(out, 0);
  // The answers are the device info TXT and the service PTR, plus the enumeration PTR when asked
  // for. Change the count along with the records.
  put16(out, service_enumeration ? 3 : 2);
  put16(out, 0);
  // SRV, TXT, A and two NSEC records. Readers assign records to sections by these counts, so the
  // additional ones must come after the answers.
  put16(out, 5);
  auto name_rdata = [](std::string_view name) {
    return [name](std::vector<std::uint8_t>& o) { return mdns_encode_name(o, name); };
  };
  std::expected<void, std::string> step;
  if (service_enumeration) {
    step = write_record(out, kServiceEnumerationName, dns_type::PTR, kClassIn, ttl, name_rdata(names.service_type_name));
    if (!step) return std::unexpected(step.error());
  }
  static constexpr std::string_view kModel = "model=Windows";
  step = write_record(out, names.device_info_name, dns_type::TXT, kClassIn, ttl, [](std::vector<std::uint8_t>& o) {
    // TXT data is made of strings with a length byte in front, here 13 for "model=Windows".
    o.push_back(static_cast<std::uint8_t>(kModel.size()));
    o.insert(o.end(), kModel.begin(), kModel.end());
    return std::expected<void, std::string>{};
  });
  if (!step) return std::unexpected(step.error());
  step = write_record(out, names.service_type_name, dns_type::PTR, kClassIn, ttl, name_rdata(names.instance_name));
  if (!step) return std::unexpected(step.error());
  step = write_record(out, names.instance_name, dns_type::SRV, kCacheFlush | kClassIn, ttl,
                      [&](std::vector<std::uint8_t>& o) {
                        // Priority and weight, both 0, stand before the port and the target host.
                        put16(o, 0);
                        put16(o, 0);
                        put16(o, kReceiverSrvPort);
                        return mdns_encode_name(o, names.host_name);
                      });
  if (!step) return std::unexpected(step.error());
  step = write_record(out, names.instance_name, dns_type::TXT, kCacheFlush | kClassIn, ttl,
                      [](std::vector<std::uint8_t>& o) {
                        // A TXT record needs at least one string, so having no attributes is sent
                        // as a single empty one.
                        o.push_back(0);
                        return std::expected<void, std::string>{};
                      });
  if (!step) return std::unexpected(step.error());
  step = write_record(out, names.host_name, dns_type::A, kCacheFlush | kClassIn, ttl, [&](std::vector<std::uint8_t>& o) {
    // The address is already in network order, so its bytes are copied as they lie; put32 would
    // reverse them on a little-endian machine.
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&ipv4);
    o.insert(o.end(), octets, octets + 4);
    return std::expected<void, std::string>{};
  });
  if (!step) return std::unexpected(step.error());
  // The host has only an A record, so its NSEC tells askers that there is no AAAA.
  static constexpr std::uint16_t host_types[] = {dns_type::A};
  step = write_record(out, names.host_name, dns_type::NSEC, kCacheFlush | kClassIn, ttl,
                      [&](std::vector<std::uint8_t>& o) { return mdns_write_nsec_rdata(o, names.host_name, host_types); });
  if (!step) return std::unexpected(step.error());
  step = mdns_write_nsec_record(out, names.instance_name, ttl, names.instance_name);
  if (!step) return std::unexpected(step.error());
  return out;
}

std::optional<MdnsQueryMatch> mdns_query_answer(std::span<const std::uint8_t> datagram,
                                                std::string_view service_type_name, std::string_view instance_name,
                                                std::string_view host_name) {
  // 12 bytes is the fixed header, and the top bit of byte 2 marks a response, which must not be
  // answered.
  if (datagram.size() < 12 || (datagram[2] & 0x80) != 0) return std::nullopt;
  MdnsQueryMatch match;
  match.transaction_id = get16(datagram, 0);
  const std::uint16_t questions = get16(datagram, 4);
  const std::string enumeration = mdns_normalize_name(kServiceEnumerationName);
  const std::string service_type = mdns_normalize_name(service_type_name);
  const std::string instance = mdns_normalize_name(instance_name);
  const std::string host = mdns_normalize_name(host_name);
  bool matched = false;
  std::size_t at = 12;
  for (std::uint16_t q = 0; q < questions; ++q) {
    const auto name = read_name(datagram, at);
    // Type and class take 4 bytes after the name. A question cut short rejects the whole datagram,
    // even when an earlier one matched, as the position of the rest is unknown.
    if (!name || at + 4 > datagram.size()) return std::nullopt;
    const std::uint16_t type = get16(datagram, at);
    const std::uint16_t klass = get16(datagram, at + 2);
    at += 4;
    const std::uint16_t plain_class = klass & 0x7FFF;
    // `at` is already past this question, so skipping it keeps the walk in step.
    if (plain_class != kClassIn && plain_class != dns_type::ANY) continue;
    if (klass & 0x8000) match.unicast_response = true;
    const std::string asked = mdns_normalize_name(*name);
    const bool any = type == dns_type::ANY;
    if (asked == enumeration && (type == dns_type::PTR || any)) {
      // Makes mdns_query_answer's caller able to ask for the extra PTR record in the reply; the
      // other matches leave this flag alone.
      match.service_enumeration = true;
      matched = true;
    } else if (asked == service_type && (type == dns_type::PTR || any)) {
      matched = true;
    } else if (asked == instance && (type == dns_type::TXT || type == dns_type::SRV || any)) {
      matched = true;
    } else if (asked == host && (type == dns_type::A || type == dns_type::AAAA || any)) {
      // AAAA matches although no such record is written: the NSEC record in the reply is the
      // answer.
      matched = true;
    }
  }
  if (!matched) return std::nullopt;
  return match;
}

}  // namespace tavro::mobile_file_receive
