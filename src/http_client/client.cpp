/*
 * Carries out GET requests with libcurl and follows redirects itself, with a new easy handle for
 * each hop. Client::get gives the callbacks on_header and on_body a shared Hop, in which they
 * build the response and note why they stopped a transfer. They stop it by returning a count other
 * than the one given, which libcurl reports as CURLE_WRITE_ERROR. So get must look at the Hop's
 * marks before it treats the code as a failure. One deadline covers all hops.
 */
#include "http_client/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/clock.h"

namespace tavro::http {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global set-up, once per process before the first handle.
void init_curl_once() {
  // A static local is initialised once even when several threads arrive together; the others wait
  // until it is done.
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

HttpError error(HttpError::Kind kind, std::optional<url::Url> url, std::string detail) {
  return HttpError{kind, std::move(url), std::move(detail)};
}

// Other 3xx statuses, such as 304, go to the caller as ordinary responses.
bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_host_and_port(const url::Url& a, const url::Url& b) {
  return a.host_text() == b.host_text() && a.port_or_known_default() == b.port_or_known_default();
}

constexpr std::array<std::string_view, 5> kCredentialHeaders = {"authorization", "cookie", "cookie2",
                                                                "proxy-authorization", "www-authenticate"};

// Frees both pointers on each way out of a hop, the `continue` to the next one included. libcurl
// does not copy the header list, so the list has to live until the transfer is over.
struct CurlHandle {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

// One hop of a request: its head as it arrives, then its body.
struct Hop {
  // These three are borrowed from Client::get, which keeps them alive until curl_easy_perform has
  // returned.
  const url::Url* url = nullptr;
  const Observer* observer = nullptr;
  std::string* body = nullptr;
  // No value means no limit.
  std::optional<std::uint64_t> max_body_bytes;
  ResponseHead head;
  // Tells a failure while the body arrives from one before the response was known.
  bool head_done = false;
  // The observer did not want the body: the transfer ended at the head.
  bool body_unwanted = false;
  // The body went past max_body_bytes.
  bool too_large = false;
  // The hop's response is a redirect that will be followed: its body is not
  // read.
  std::optional<url::Url> redirect_to;
};

// Line ends are removed only at the back, which turns the blank line that closes a head into an
// empty text.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// libcurl calls this once per complete header line. The line is not zero-terminated, so its length
// has to come from the two counts.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* hop = static_cast<Hop*>(raw);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response (after a 1xx one): its status line.
    hop->head.headers = HeaderMap{};
    hop->head_done = false;
    const std::size_t space = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the space is at 8 and the three characters after it are "404". A
    // line without a space gives status 0.
    hop->head.status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return length;
  }
  const std::string text = trim(line);
  if (text.empty()) {
    // The head of a 1xx response is not the final one; its end neither completes the hop nor
    // reaches the observer.
    if (hop->head.status >= 100 && hop->head.status < 200) return length;
    hop->head_done = true;
    if (is_redirect_status(hop->head.status)) {
      if (auto location = hop->head.headers.find("location")) {
        // Resolved against the URL of this hop, so a relative location works. If it is missing or
        // does not parse, redirect_to stays empty and the redirect is returned as an ordinary
        // response.
        if (auto target = url::Url::parse(*location, *hop->url)) hop->redirect_to = std::move(*target);
      }
    }
    // The observer never sees the head of a redirect that will be followed. Without an on_head
    // callback the body is wanted.
    if (!hop->redirect_to && hop->observer->on_head && !hop->observer->on_head(hop->head)) {
      // A count other than the one given ends the transfer before any of
      // the body is waited for.
      hop->body_unwanted = true;
      return 0;
    }
    return length;
  }
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    // A field the server sent that HTTP does not admit is left out.
    (void)hop->head.headers.append(trim(std::string_view(text).substr(0, colon)),
                                   trim(std::string_view(text).substr(colon + 1)));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* hop = static_cast<Hop*>(raw);
  const std::size_t length = size * count;
  // A redirect's own body is never read: ending the transfer here is the
  // way to the next hop.
  if (hop->redirect_to) return 0;
  // The body never exceeds the limit, so the subtraction cannot wrap, whereas a sum could. With a
  // limit of 10 and 8 bytes held, a piece of 2 fits; a piece of 3 is refused whole and does not
  // reach the observer.
  if (hop->max_body_bytes && length > *hop->max_body_bytes - hop->body->size()) {
    hop->too_large = true;
    return 0;
  }
  const std::string_view piece(data, length);
  if (hop->observer->on_chunk) hop->observer->on_chunk(piece);
  hop->body->append(piece);
  return length;
}

// libcurl's buffer holds the particular cause, if there is one; the text for the code is there in
// any case.
std::string curl_detail(CURLcode code, const char* buffer) {
  std::string detail = curl_easy_strerror(code);
  if (buffer && *buffer) {
    detail += ": ";
    detail += buffer;
  }
  return detail;
}

}  // namespace

// `detail` is left out of the text, and the URL appears only in its redacted form.
std::string HttpError::text() const {
  std::string out;
  switch (kind) {
    case Kind::builder: out = "builder error"; break;
    case Kind::request: out = "error sending request"; break;
    case Kind::body: out = "request or response body error"; break;
    case Kind::decode: out = "error decoding response body"; break;
    case Kind::redirect: out = "error following redirect"; break;
    case Kind::too_large: out = "response body is larger than the limit"; break;
  }
  if (url) {
    out += " for url (";
    out += url->redacted_href();
    out += ")";
  }
  return out;
}

std::expected<Client, HttpError> Client::build(ClientOptions options) {
  if (options.proxy) {
    static constexpr std::array<std::string_view, 6> schemes = {"http", "https", "socks4", "socks4a", "socks5",
                                                                "socks5h"};
    // Refused here, so that a proxy that cannot be used fails the build and not the first request.
    if (std::ranges::find(schemes, options.proxy->scheme()) == schemes.end() || !options.proxy->host())
      return std::unexpected(error(HttpError::Kind::builder, std::nullopt, "unsupported proxy scheme"));
  }
  init_curl_once();
  return Client(std::move(options));
}

std::expected<Response, HttpError> Client::get(const url::Url& first_url, const HeaderMap& first_headers,
                                               const Observer& observer) const {
  // Fixed once before the first hop, so the time a redirect takes is lost to the hops after it.
  const auto deadline = options_.timeout ? std::optional(base::deadline_after(*options_.timeout)) : std::nullopt;
  url::Url current = first_url;
  // A copy, because a redirect may remove fields from it. They stay removed even if a later hop
  // leads back to the first host.
  HeaderMap headers = first_headers;
  for (std::size_t redirects = 0;; ++redirects) {
    std::optional<long> timeout_ms;
    if (deadline) {
      // Rounded up because libcurl takes a timeout of 0 as none: 0.4 ms left becomes 1 ms.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return std::unexpected(error(HttpError::Kind::request, current, "timed out"));
      timeout_ms = static_cast<long>(left.count());
    }

    CurlHandle handle;
    handle.easy = curl_easy_init();
    if (!handle.easy) return std::unexpected(error(HttpError::Kind::builder, std::nullopt, "curl_easy_init failed"));
    for (const auto& [name, value] : headers.entries()) {
      // libcurl reads "Name:" as an order to drop that header; "Name;" is its form for sending one
      // without a value.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      handle.headers = curl_slist_append(handle.headers, line.c_str());
    }
    if (!headers.contains("user-agent")) {
      handle.headers = curl_slist_append(handle.headers, ("User-Agent: " + options_.user_agent).c_str());
    }

    Response response{ResponseHead{0, {}, current}, {}};
    Hop hop;
    hop.url = &current;
    hop.observer = &observer;
    hop.body = &response.body;
    hop.max_body_bytes = options_.max_body_bytes;
    hop.head.url = current;
    char errors[CURL_ERROR_SIZE] = {};
    CURL* easy = handle.easy;
    curl_easy_setopt(easy, CURLOPT_URL, current.href().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl must not follow redirects itself, or the limit, the allow_redirect check and the
    // removal of credentials below would be passed by.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
    // Without this the proxy's answer to CONNECT would reach on_header as if it were a response
    // from the server.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (timeout_ms) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, *timeout_ms);
    // The first option drops the check of the host name along with that of the certificate; the
    // second drops only the host name check.
    if (options_.accept_invalid_certs) {
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (options_.accept_invalid_hostnames) {
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (options_.proxy) {
      curl_easy_setopt(easy, CURLOPT_PROXY, options_.proxy->href().c_str());
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }

    const CURLcode code = curl_easy_perform(easy);
    // The code is CURLE_OK when the redirect had no body and CURLE_WRITE_ERROR when on_body cut it
    // off. Any other code, a timeout for instance, is handled as a failure below.
    if (hop.redirect_to && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
      url::Url target = std::move(*hop.redirect_to);
      // `redirects` counts those already followed: with a maximum of 2 the third one fails, and
      // with 0 the first.
      if (redirects >= options_.max_redirects)
        return std::unexpected(error(HttpError::Kind::redirect, target, "too many redirects"));
      if (options_.allow_redirect && !options_.allow_redirect(target))
        return std::unexpected(error(HttpError::Kind::redirect, target, "redirect target refused"));
      // Has to run before `current` is replaced, as it compares the old place with the new one.
      if (!same_host_and_port(current, target)) {
        for (std::string_view name : kCredentialHeaders) headers.erase(name);
      }
      current = std::move(target);
      continue;
    }
    // Stopping at the head is a success: the caller gets the head and an empty body.
    if (hop.body_unwanted && code == CURLE_WRITE_ERROR) {
      response.head = std::move(hop.head);
      return response;
    }
    if (hop.too_large && code == CURLE_WRITE_ERROR) {
      return std::unexpected(error(HttpError::Kind::too_large, current,
                                   "more than " + std::to_string(*options_.max_body_bytes) + " bytes"));
    }
    if (code != CURLE_OK) {
      // Once the head is complete the fault lies in the body, so it is a decode error without a
      // URL. Before that it is a request error that names the URL.
      if (hop.head_done) return std::unexpected(error(HttpError::Kind::decode, std::nullopt, curl_detail(code, errors)));
      return std::unexpected(error(HttpError::Kind::request, current, curl_detail(code, errors)));
    }
    response.head = std::move(hop.head);
    return response;
  }
}

}  // namespace tavro::http
