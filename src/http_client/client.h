// HTTP requests over libcurl, one fresh easy handle per request, for the
// updater's check and package download. Redirects are followed here, not by
// libcurl, so that each target can be judged before any request goes there.
//
// Guaranteed:
// - Headers go out as the map holds them (lower-case names); an empty value
//   is sent as "name;" (libcurl would drop "name:"). The user agent is a
//   "User-Agent:" header unless the map holds one. No Accept-Encoding is
//   sent and no body is decoded.
// - The time-out covers the whole request, redirects and body included; a
//   time-out of 0 fails at once, before any connection, and one too long
//   for the clock is as good as none.
// - An error tells where it happened: before the final response head
//   (request), while following a redirect (redirect), or after the head
//   (decode, the body could not be read); a client that cannot be made is a
//   builder error. Status codes are never errors.
// - At most `max_redirects` redirects (301, 302, 303, 307, 308 with a
//   Location that parses) are followed; a GET stays a GET, and headers that
//   carry credentials (authorization, cookie, cookie2, proxy-authorization,
//   www-authenticate) are dropped when the target's host or port differs.
//   A 3xx whose Location does not parse is the final response.
// - A proxy, when set, carries every request, whatever NO_PROXY says.
// - A body is held in memory only up to `max_body_bytes`: the first byte
//   past it ends the request with a too-large error. A body the observer
//   does not want is not read at all: the request ends at its head.
// Threads: a Client is a plain value; get() blocks the calling thread and
// may run on several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http_client/header_map.h"
#include "url/url.h"

namespace tavro::http {

struct HttpError {
  enum class Kind { builder, request, body, decode, redirect, too_large };
  Kind kind;
  // The URL of the failed request, when it had one (request and redirect
  // errors); shown in the text with its user info replaced by "***".
  std::optional<url::Url> url;
  // libcurl's own words, for logs.
  std::string detail;

  // "builder error", "error sending request", "request or response body
  // error", "error decoding response body", "error following redirect",
  // "response body is larger than the limit", then " for url (<url>)" when
  // there is a URL.
  std::string text() const;
};

struct ClientOptions {
  std::string user_agent;
  std::optional<std::chrono::nanoseconds> timeout;
  // Schemes http, https, socks4, socks4a, socks5, socks5h; any other is a
  // builder error.
  std::optional<url::Url> proxy;
  bool accept_invalid_certs = false;      // no certificate check, no host-name check
  bool accept_invalid_hostnames = false;  // no host-name check
  std::size_t max_redirects = 10;
  // The most bytes of a body that get() keeps; none: no bound.
  std::optional<std::uint64_t> max_body_bytes;
  // Whether a redirect may go to the target; none admits every target. A
  // refused target is a redirect error with that URL.
  std::function<bool(const url::Url&)> allow_redirect;
};

struct ResponseHead {
  int status = 0;
  HeaderMap headers;
  url::Url url;  // of the request that gave this response, after redirects
};

struct Response {
  ResponseHead head;
  std::string body;
};

// Called on the thread of get(): on_head once when the final head has
// arrived, on_chunk for each piece of the body before it is appended.
// on_head answers whether the body is wanted; when it is not, get() ends
// the transfer there and gives the head with an empty body.
struct Observer {
  std::function<bool(const ResponseHead&)> on_head;
  std::function<void(std::string_view)> on_chunk;
};

class Client {
 public:
  static std::expected<Client, HttpError> build(ClientOptions options);

  // GET `url` with `headers`; the whole body is read into the response.
  std::expected<Response, HttpError> get(const url::Url& url, const HeaderMap& headers,
                                         const Observer& observer = {}) const;

  const ClientOptions& options() const noexcept { return options_; }

 private:
  explicit Client(ClientOptions options) : options_(std::move(options)) {}
  ClientOptions options_;
};

}  // namespace tavro::http
