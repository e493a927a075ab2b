/*
 * Plays the phone's end of the transfer protocol over an IPv4 TCP socket, with correct or broken
 * traffic. FakePhone::connect makes the socket, inside the peer's network namespace if there is
 * one, and hands it to a PhoneConnection, which owns it until it is closed. Messages go out as a
 * length and JSON, but replies come back without a length, so read_reply finds their end by
 * counting braces and keeps the surplus in pending_ for the next call. The free functions at the
 * end build headers and reproducible bodies.
 */
#include "tests/fakes/fake_phone.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json_quote.h"
#include "base/os_error.h"

namespace tavro::fakes {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is readable or `deadline` passes.
bool readable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each pass, so an interrupted poll does not extend the wait. Less than a
    // whole millisecond rounds down to 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // Also true for a hang-up or a socket error, which the caller's recv then reports.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The length of the first whole JSON object at the start of `text`, or 0.
std::size_t object_length(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Braces inside strings do not count: {"a":"}"} gives 9, not 7. The character after a
    // backslash is skipped, so \" does not end the string.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) return i + 1;
  }
  return 0;
}

std::expected<int, std::string> connect_to(const std::string& desktop, std::uint16_t port,
                                           const std::optional<std::string>& from, int receive_buffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(base::last_os_error_text());
  // Set before connecting, because the TCP window scale is settled in the handshake.
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (from) {
    // The port stays 0, so the system picks a free one and just the address is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from->c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      // Taken before close, which may overwrite errno.
      const std::string error = base::last_os_error_text();
      ::close(fd);
      return std::unexpected(error);
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, desktop.c_str(), &to.sin_addr);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    const std::string error = base::last_os_error_text();
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

}  // namespace

PhoneConnection::~PhoneConnection() { close(); }

void PhoneConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless, including the one from the destructor.
  fd_ = -1;
}

bool PhoneConnection::send_raw(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // One send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool PhoneConnection::send_raw(std::string_view bytes) {
  return send_raw(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool PhoneConnection::send_prefix(std::uint32_t length) {
  // Highest byte first: 300 goes out as 00 00 01 2C.
  const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  return send_raw(std::span(prefix, 4));
}

bool PhoneConnection::send_message(std::string_view json) {
  return send_prefix(static_cast<std::uint32_t>(json.size())) && send_raw(json);
}

bool PhoneConnection::send_probe() { return send_message(R"({"probe":"tavro-desktop-receive-mobile-file"})"); }

bool PhoneConnection::send_then_close(std::span<const std::uint8_t> bytes, std::size_t count) {
  // A count beyond the end sends everything. The shutdown after it closes the sending direction
  // alone, so replies can still be read.
  const bool sent = send_raw(bytes.first(std::min(count, bytes.size())));
  ::shutdown(fd_, SHUT_WR);
  return sent;
}

std::optional<std::string> PhoneConnection::read_reply(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Looks at the kept bytes before the socket: two replies that arrived in one recv are handed
    // out by two calls, the second without waiting.
    if (const std::size_t n = object_length(pending_); n > 0) {
      std::string reply = pending_.substr(0, n);
      pending_.erase(0, n);
      return reply;
    }
    if (!readable(fd_, deadline)) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool PhoneConnection::closed_by_desktop(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (!readable(fd_, deadline)) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A reset counts as closed too. Data that keeps arriving does not move the deadline.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

std::size_t PhoneConnection::bytes_waiting() const {
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n) + pending_.size();
}

std::optional<std::string> PhoneConnection::transfer(std::string_view header_json, std::span<const std::uint8_t> body) {
  if (!send_message(header_json)) return std::nullopt;
  auto reply = read_reply();
  if (!reply) return std::nullopt;
  // The body goes out whatever the reply says; judging it is up to the caller. If this send fails,
  // the reply is lost as well.
  if (!send_raw(body)) return std::nullopt;
  return reply;
}

FakePhone::FakePhone(testing_support::PeerLink link, std::optional<std::string> from)
    : ns_(testing_support::PeerNamespace(link.phone_pid)), desktop_address_(link.desktop_address), from_(std::move(from)) {}

FakePhone::FakePhone(std::string desktop_address, std::optional<std::string> from)
    : desktop_address_(std::move(desktop_address)), from_(std::move(from)) {}

std::expected<PhoneConnection, std::string> FakePhone::connect(std::uint16_t port, int receive_buffer) const {
  // Starts as an error because a default expected<int> would hold 0, a valid descriptor.
  std::expected<int, std::string> fd = std::unexpected(std::string("not connected"));
  // A socket stays in the namespace it was made in, so the connection can be used after run
  // returns.
  if (ns_) ns_->run([&] { fd = connect_to(desktop_address_, port, from_, receive_buffer); });
  else fd = connect_to(desktop_address_, port, from_, receive_buffer);
  if (!fd) return std::unexpected(fd.error());
  return PhoneConnection(*fd);
}

std::string transfer_header_json(std::string_view file_name, std::uint64_t file_size,
                                 std::optional<std::string_view> transfer_id, std::optional<std::string_view> title,
                                 std::optional<double> duration) {
  std::string out = "{\"fileName\":" + base::json_quoted(file_name) + ",\"fileSize\":" + std::to_string(file_size);
  if (transfer_id) out += ",\"transferId\":" + base::json_quoted(*transfer_id);
  if (title) out += ",\"title\":" + base::json_quoted(*title);
  // to_string writes six decimals: 12.5 becomes 12.500000.
  if (duration) out += ",\"duration\":" + std::to_string(*duration);
  out += "}";
  return out;
}

std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The seed changes just the low 8 bits, so the state cannot start at 0, where the shifts and
  // XORs below would keep it. Equal seeds give equal bytes.
  std::uint32_t state = 2463534242u ^ seed;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

}  // namespace tavro::fakes
