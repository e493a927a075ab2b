/*
 * Reads HTTP requests from a connected socket and sends bytes back in full. Bytes received beyond
 * one request stay in the caller's buffer, so every read on a connection must be given the same
 * buffer.
 */
#include "tests/support/http_wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavro::testing_support {
namespace {

// The casts matter: tolower is undefined for negative values, which a plain char above 127 can
// have.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The first match wins when a header is repeated.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_ignoring_case(key, name)) return value;
  return std::nullopt;
}

// Gives nothing when the connection ends too early or the first line lacks two separate spaces; in
// the latter case the head stays in `buffer`.
std::optional<HttpRequest> read_http_request(int fd, std::string& buffer) {
  auto fill = [&] {
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return std::nullopt;
  // These views point into `buffer`, so everything wanted must be copied into the request before
  // the erase below.
  const std::string_view head(buffer.data(), end);
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || last == first) return std::nullopt;
  HttpRequest request;
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, last - first - 1));
  std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
  while (!rest.empty()) {
    const std::size_t next = rest.find("\r\n");
    const std::string_view field = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 2);
    const std::size_t colon = field.find(':');
    // A line without a colon is skipped, not treated as an error.
    if (colon == std::string_view::npos) continue;
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(value));
  }
  // Stays 0, meaning no body, when the header is absent or does not start with a number.
  std::size_t length = 0;
  if (const auto text = request.header("content-length"))
    std::from_chars(text->data(), text->data() + text->size(), length);
  buffer.erase(0, end + 4);
  // Part of the body may have come with the head. With length 5 and "helloGET" in the buffer
  // nothing more is read; "hello" becomes the body and "GET" waits for the next call.
  while (buffer.size() < length)
    if (!fill()) return std::nullopt;
  request.body = buffer.substr(0, length);
  buffer.erase(0, length);
  return request;
}

// On false, part of the bytes may already have been sent.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tavro::testing_support
