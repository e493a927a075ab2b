// "start_google_oauth_loopback" through the dispatcher: the reply names a
// listener that is already listening, and its callback reaches the pages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;

// Sends `request` to 127.0.0.1:`port` and reads until the peer closes.
std::string exchange(std::uint16_t port, std::string_view request) {
  // Returns an empty string when connecting or sending fails, so the caller's check of the status
  // line fails instead.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  // MSG_NOSIGNAL turns a connection closed by the peer into an error result; without it SIGPIPE
  // could end the whole test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    // Stops at 0, when the peer has closed, or at -1 on an error. A peer that keeps the connection
    // open would block this loop.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return received;
}

TEST(SignInCommandTest, TheReplyNamesAListeningPortWhoseCallbackReachesThePages) {
  testing_support::BridgeShell bridge;
  const shell::Reply reply = bridge.call("start_google_oauth_loopback", std::string("{}"));
  ASSERT_TRUE(reply.ok) << reply.json;
  ASSERT_TRUE(reply.json.starts_with(R"({"redirectUri":"http://127.0.0.1:)")) << reply.json;
  const auto start = json::parse_value(reply.json);
  ASSERT_TRUE(start.has_value());
  const std::string redirect_uri(start->find("redirectUri")->as_string());
  const std::string request_id(start->find("requestId")->as_string());
  // The leading `","` ties the two keys together: `requestId` must follow `redirectUri` directly.
  EXPECT_NE(reply.json.find(R"(","requestId":"google-oauth-)"), std::string::npos) << reply.json;

  const auto port = static_cast<std::uint16_t>(std::stoul(redirect_uri.substr(redirect_uri.rfind(':') + 1)));
  const std::string response = exchange(port, "GET /?state=s&code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response.substr(0, 200);

  // The url in the event is the redirect address followed by the request's target, query included
  // and unchanged.
  const std::string expected_payload =
      R"({"requestId":")" + request_id + R"(","url":")" + redirect_uri + R"(/?state=s&code=c"})";
  const auto has_callback = [&] {
    for (const auto& event : bridge.shell().events()) {
      if (event.event == "google-oauth-loopback-callback" && event.payload_json == expected_payload) return true;
    }
    return false;
  };
  // The HTTP response does not prove that the event has been emitted yet, so the shell is pumped
  // until it shows up, for 10 seconds at most.
  EXPECT_TRUE(bridge.shell().pump_until(has_callback, 10s));
  // The command passes its result through the error report, which must record nothing for a
  // success.
  EXPECT_EQ(bridge.sentry().count("start_google_oauth_loopback"), 0);
}

}  // namespace
}  // namespace tavro::bridge
