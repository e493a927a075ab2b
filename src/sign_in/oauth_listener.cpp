/*
 * Makes the listening socket of a sign-in on the loopback address and reports the port it got.
 */
#include "sign_in/oauth_listener.h"

#include <asio/ip/address_v4.hpp>

#include "base/os_error.h"

namespace tavro::sign_in {

std::expected<OAuthListener, std::string> bind_oauth_listener(const asio::any_io_executor& executor) {
  using asio::ip::tcp;
  tcp::acceptor acceptor(executor);
  std::error_code error;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  // Each step runs only if the one before succeeded, so `error` keeps the first failure.
  if (acceptor.open(loopback.protocol(), error); !error) acceptor.bind(loopback, error);
  if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
  if (error) return std::unexpected("start_google_oauth_loopback: bind failed: " + base::os_error_text(error));

  // Port 0 was asked for, so the real number is known only after binding.
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return std::unexpected("start_google_oauth_loopback: local_addr failed: " + base::os_error_text(error));
  return OAuthListener{std::move(acceptor), bound.port()};
}

}  // namespace tavro::sign_in
