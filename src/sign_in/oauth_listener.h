// The socket of one sign-in listener: bound to 127.0.0.1 (IPv4 only) at a
// port the system chooses, and listening.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace tavro::sign_in {

struct OAuthListener {
  asio::ip::tcp::acceptor acceptor;
  std::uint16_t port;
};

// A listening socket on `executor`, or "start_google_oauth_loopback: bind
// failed: <error>" / "start_google_oauth_loopback: local_addr failed:
// <error>"; a socket that fails is closed.
std::expected<OAuthListener, std::string> bind_oauth_listener(const asio::any_io_executor& executor);

}  // namespace tavro::sign_in
