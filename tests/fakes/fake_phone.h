// A fake of the companion phone app, for tests: it connects to the desktop's
// receiver from the phone's side of a test link and speaks the transfer
// protocol, correctly or not: probes, headers and bodies, bare or bad length
// prefixes, raw bytes, and connections it closes after N bytes.
//
// Sockets are made inside the phone's network namespace (a PeerNamespace),
// or in the current one when none is given (the command-line fake, already
// started inside it).
// Threads: one connection, one user.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/netns.h"

namespace tavro::fakes {

class PhoneConnection {
 public:
  explicit PhoneConnection(int fd) : fd_(fd) {}
  PhoneConnection(PhoneConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PhoneConnection& operator=(PhoneConnection&&) = delete;
  ~PhoneConnection();

  // Each send is false when the connection refused bytes.
  bool send_raw(std::span<const std::uint8_t> bytes);
  bool send_raw(std::string_view bytes);
  // A 4-byte big-endian length alone.
  bool send_prefix(std::uint32_t length);
  // A length prefix and the message.
  bool send_message(std::string_view json);
  bool send_probe();
  // The first `count` bytes of `bytes`, then the phone's side is closed.
  bool send_then_close(std::span<const std::uint8_t> bytes, std::size_t count);

  // The next reply: one JSON object as the desktop wrote it (braces counted
  // outside strings), or none when the connection ended or `limit` passed.
  std::optional<std::string> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when the desktop closed its side (a read sees end of file or a
  // reset) within `limit`; bytes that arrive meanwhile are dropped.
  bool closed_by_desktop(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // Sends a whole transfer: header, waits for the ready reply, then the
  // body. The reply, or none.
  std::optional<std::string> transfer(std::string_view header_json, std::span<const std::uint8_t> body);

  // The bytes the desktop has sent that the phone has not read yet.
  std::size_t bytes_waiting() const;

  void close();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string pending_;  // bytes read past the last reply
};

class FakePhone {
 public:
  // The phone at the far end of `link`; `from` overrides its source address
  // (an address the test added to the phone's interface).
  explicit FakePhone(testing_support::PeerLink link, std::optional<std::string> from = std::nullopt);
  // A phone already inside its namespace (the command-line fake).
  FakePhone(std::string desktop_address, std::optional<std::string> from);

  // `receive_buffer` above 0 is the connection's SO_RCVBUF, set before it
  // connects (a phone that takes replies slowly).
  std::expected<PhoneConnection, std::string> connect(std::uint16_t port = 8080, int receive_buffer = 0) const;

 private:
  std::optional<testing_support::PeerNamespace> ns_;
  std::string desktop_address_;
  std::optional<std::string> from_;
};

// A header JSON text with the given fields (creationDate omitted).
std::string transfer_header_json(std::string_view file_name, std::uint64_t file_size,
                                 std::optional<std::string_view> transfer_id = std::nullopt,
                                 std::optional<std::string_view> title = std::nullopt,
                                 std::optional<double> duration = std::nullopt);

// `size` bytes of a repeating, position-dependent pattern.
std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint8_t seed = 1);

}  // namespace tavro::fakes
