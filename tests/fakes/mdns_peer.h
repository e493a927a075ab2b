// A phone's side of mDNS for tests: a UDP socket in the phone's namespace on
// port 5353 (joined to 224.0.0.251 on the phone's interface), query
// datagrams, and a DNS message reader of its own, independent of the
// receiver's, to check what the desktop sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/netns.h"

namespace tavro::fakes {

struct DnsRecord {
  enum Section { Answer, Authority, Additional } section = Answer;
  std::string name;  // "host.local." (lower case kept as sent)
  std::uint16_t type = 0;
  std::uint16_t klass = 0;  // with the cache-flush bit
  std::uint32_t ttl = 0;
  std::vector<std::uint8_t> rdata;
  std::string target;  // PTR: the name pointed to; SRV: the target host
  std::uint16_t port = 0;  // SRV
};

struct DnsMessage {
  std::uint16_t id = 0, flags = 0, questions = 0, answers = 0, authorities = 0, additionals = 0;
  std::vector<DnsRecord> records;
};

// Reads a whole DNS message (compressed names allowed); none when malformed.
std::optional<DnsMessage> parse_dns_message(std::span<const std::uint8_t> bytes);

// One question; `unicast` sets the top bit of its class.
std::vector<std::uint8_t> dns_query(std::uint16_t id, std::string_view name, std::uint16_t type, bool unicast = false,
                                    std::uint16_t klass = 1);

struct Datagram {
  std::string source;  // "a.b.c.d"
  std::uint16_t source_port = 0;
  std::vector<std::uint8_t> bytes;
};

class MdnsPeer {
 public:
  // A socket on `port` in the phone's namespace of `link`; with
  // `join_group`, a member of 224.0.0.251 on the phone's interface.
  static std::expected<MdnsPeer, std::string> open(const testing_support::PeerLink& link, bool join_group = true,
                                                   std::uint16_t port = 5353);
  MdnsPeer(MdnsPeer&& other) noexcept : fd_(other.fd_), link_(std::move(other.link_)) { other.fd_ = -1; }
  MdnsPeer& operator=(MdnsPeer&&) = delete;
  ~MdnsPeer();

  bool send_to_group(std::span<const std::uint8_t> bytes);
  bool send_to(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes);
  // The next datagram within `limit`.
  std::optional<Datagram> receive(std::chrono::milliseconds limit);
  // The next datagram within `limit` that reads as a DNS message for which
  // `want` holds; the others are dropped.
  std::optional<DnsMessage> receive_message(const std::function<bool(const DnsMessage&, const Datagram&)>& want,
                                            std::chrono::milliseconds limit);

 private:
  MdnsPeer(int fd, testing_support::PeerLink link) : fd_(fd), link_(std::move(link)) {}
  int fd_;
  testing_support::PeerLink link_;
};

}  // namespace tavro::fakes
