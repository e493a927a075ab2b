// Test helper: HTTP/1.1 on a socket as the fake servers speak it: reading a
// request (head and, with a Content-Length, its body) and sending bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::testing_support {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string body;
  // The value of the header `name` (letter case ignored), or none.
  std::optional<std::string> header(std::string_view name) const;
};

// Reads one request from `fd`. What arrived after it stays in `buffer` for
// the next request of a kept-alive connection. None when the client left or
// the request line is malformed.
std::optional<HttpRequest> read_http_request(int fd, std::string& buffer);

// Sends all of `bytes` (without SIGPIPE); false once the peer is gone.
bool send_all(int fd, std::string_view bytes);

}  // namespace tavro::testing_support
