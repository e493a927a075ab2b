/*
 * Opens a UDP socket inside the phone's network namespace, sends mDNS questions from it and
 * decodes what comes back. A question built by dns_query goes out through send_to_group, which is
 * send_to with the mDNS group and port filled in. Incoming bytes pass from receive to
 * parse_dns_message, and receive_message repeats that pair until the caller's test accepts a
 * message or the time runs out. The parser checks lengths before it reads, so a cut-off header,
 * question or record yields no message.
 */
#include "tests/fakes/mdns_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"

namespace tavro::fakes {
namespace {

// Reads two bytes in network order: 0x14 0xE9 gives 0x14E9, which is 5353. It does no bounds
// check, so callers must first make sure that at + 1 lies inside the data.
std::uint16_t get16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

// Returns the name with a dot after each label, so "host" and "local" give "host.local.", and the
// root name gives ".". On success `at` ends just past the name as stored in the record, wherever
// its pointers led. On failure the result is empty and the caller gives up on that name.
std::optional<std::string> read_name(std::span<const std::uint8_t> d, std::size_t& at) {
  std::string name;
  std::size_t p = at;
  bool jumped = false;
  // Each label, pointer and closing zero uses up one round. The limit is what ends a message whose
  // pointers lead back to each other.
  for (int guard = 0; guard < 128; ++guard) {
    if (p >= d.size()) return std::nullopt;
    const std::uint8_t len = d[p];
    if ((len & 0xC0) == 0xC0) {
      if (p + 1 >= d.size()) return std::nullopt;
      // Only the first pointer sets the caller's position, because the record goes on right after
      // those two bytes. Later jumps happen elsewhere in the message.
      if (!jumped) at = p + 2;
      jumped = true;
      // The low 14 bits are an offset from the start of the message: 0xC0 0x0C leads to byte 12,
      // the first name after the header. For this reason the whole message must be passed in, not
      // a slice of it.
      p = static_cast<std::size_t>((len & 0x3F) << 8 | d[p + 1]);
      continue;
    }
    if (len == 0) {
      if (!jumped) at = p + 1;
      return name.empty() ? "." : name;
    }
    if (p + 1 + len > d.size()) return std::nullopt;
    name.append(reinterpret_cast<const char*>(d.data() + p + 1), len);
    name += '.';
    p += 1 + len;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DnsMessage> parse_dns_message(std::span<const std::uint8_t> d) {
  if (d.size() < 12) return std::nullopt;
  DnsMessage m;
  m.id = get16(d, 0);
  m.flags = get16(d, 2);
  m.questions = get16(d, 4);
  m.answers = get16(d, 6);
  m.authorities = get16(d, 8);
  m.additionals = get16(d, 10);
  std::size_t at = 12;
  for (int q = 0; q < m.questions; ++q) {
    // Questions are skipped, not kept. The four bytes after the name are its type and class.
    if (!read_name(d, at) || at + 4 > d.size()) return std::nullopt;
    at += 4;
  }
  // The three sections follow each other without a marker, so the index alone tells them apart:
  // with 1 answer and 2 authorities, record 0 is an answer, 1 and 2 are authorities, and 3 onwards
  // are additional.
  const int total = m.answers + m.authorities + m.additionals;
  for (int i = 0; i < total; ++i) {
    DnsRecord r;
    r.section = i < m.answers ? DnsRecord::Answer
                              : (i < m.answers + m.authorities ? DnsRecord::Authority : DnsRecord::Additional);
    auto name = read_name(d, at);
    if (!name || at + 10 > d.size()) return std::nullopt;
    r.name = *name;
    r.type = get16(d, at);
    r.klass = get16(d, at + 2);
    r.ttl = static_cast<std::uint32_t>(get16(d, at + 4)) << 16 | get16(d, at + 6);
    const std::uint16_t length = get16(d, at + 8);
    at += 10;
    if (at + length > d.size()) return std::nullopt;
    r.rdata.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + length));
    // Names inside the data are read with a separate position, since they may be compressed. `at`
    // then moves on by the stated length even if the name could not be read, in which case target
    // stays empty.
    std::size_t inner = at;
    if (r.type == 12) {
      if (auto target = read_name(d, inner)) r.target = *target;
    } else if (r.type == 33 && length >= 6) {
      // An SRV record holds priority, weight and port in two bytes each, then the target, so the
      // port is at offset 4 and the name at offset 6.
      r.port = get16(d, at + 4);
      inner = at + 6;
      if (auto target = read_name(d, inner)) r.target = *target;
    }
    at += length;
    m.records.push_back(std::move(r));
  }
  return m;
}

std::vector<std::uint8_t> dns_query(std::uint16_t id, std::string_view name, std::uint16_t type, bool unicast,
                                    std::uint16_t klass) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0, 0, 1, 0, 0,
                                0, 0, 0, 0};
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    // Each label is written as its length and then its bytes: "_tcp.local" becomes 4 "_tcp" 5
    // "local", closed by the zero below. A trailing dot in the name adds nothing, as the loop ends
    // there.
    out.push_back(static_cast<std::uint8_t>(dot - start));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start), name.begin() + static_cast<std::ptrdiff_t>(dot));
    start = dot + 1;
  }
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(type >> 8));
  out.push_back(static_cast<std::uint8_t>(type));
  const std::uint16_t c = static_cast<std::uint16_t>(klass | (unicast ? 0x8000 : 0));
  out.push_back(static_cast<std::uint8_t>(c >> 8));
  out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

std::expected<MdnsPeer, std::string> MdnsPeer::open(const testing_support::PeerLink& link, bool join_group,
                                                    std::uint16_t port) {
  // The lambda returns nothing, so its result is carried out through this variable.
  std::expected<int, std::string> made = std::unexpected(std::string("not made"));
  // A socket stays in the network namespace it was created in, so only the setup has to run in
  // there; later sends and receives use the descriptor from outside.
  testing_support::PeerNamespace(link.phone_pid).run([&] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      made = std::unexpected(base::last_os_error_text());
      return;
    }
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    in_addr own{};
    ::inet_pton(AF_INET, link.phone_address.c_str(), &own);
    ip_mreq membership{};
    ::inet_pton(AF_INET, "224.0.0.251", &membership.imr_multiaddr);
    membership.imr_interface = own;
    const int ttl = 255;
    // The chain stops at the first call that fails, which leaves errno describing that call.
    // SO_REUSEADDR has to come before bind to have an effect on it.
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &own, sizeof own) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    if (ok && join_group) ok = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
    if (!ok) {
      // The error text is taken before close, which could overwrite errno.
      made = std::unexpected(base::last_os_error_text());
      ::close(fd);
      return;
    }
    made = fd;
  });
  if (!made) return std::unexpected(made.error());
  return MdnsPeer(*made, link);
}

MdnsPeer::~MdnsPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool MdnsPeer::send_to_group(std::span<const std::uint8_t> bytes) { return send_to("224.0.0.251", 5353, bytes); }

bool MdnsPeer::send_to(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> MdnsPeer::receive(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The remaining time is worked out again each round, so interrupted polls do not stretch the
    // limit. Less than a whole millisecond left rounds down to 0 and counts as expired.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    // A datagram longer than this buffer would be cut to its size by recvfrom.
    std::vector<std::uint8_t> buffer(9000);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) continue;
    buffer.resize(static_cast<std::size_t>(got));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Datagram{text, ntohs(from.sin_port), std::move(buffer)};
  }
}

std::optional<DnsMessage> MdnsPeer::receive_message(
    const std::function<bool(const DnsMessage&, const Datagram&)>& want, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    // Each wait gets only the time still left, so a stream of unwanted datagrams cannot hold the
    // caller past the limit.
    auto datagram = receive(left);
    if (!datagram) return std::nullopt;
    auto message = parse_dns_message(datagram->bytes);
    if (message && want(*message, *datagram)) return message;
  }
}

}  // namespace tavro::fakes
