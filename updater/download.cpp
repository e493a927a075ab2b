/*
 * Downloads one update package into memory and gives it back only after its signature has
 * verified. The request's observer shares a few locals with the code around it: the head callback
 * fills in status, length and a success flag, the chunk callback uses them to report progress, and
 * the code after the request uses them to choose between the client's error and a status message.
 * The other functions turn header pairs, Content-Length text and status codes into checked values
 * or text.
 */
#include "updater/download.h"

#include <limits>

#include "updater/check.h"
#include "updater/config.h"
#include "updater/signature.h"

namespace tavro::updater {
namespace {

// The views point at string literals, so they stay valid after the return. A code without an
// entry, such as 306, gets the default text.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace

std::optional<std::uint64_t> read_content_length(std::string_view value) {
  // This pass only rules out control and non-ASCII bytes; "1 2" gets through it and fails at the
  // blank in the digit loop.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  // One sign at most is removed: "+7" reads as 7, "+" leaves nothing and is refused next, and
  // "++7" fails on its second sign.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With n =
    // 1844674407370955161, digit 5 gives a limit equal to n and passes, reaching the largest
    // value; digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string status_text(int status) { return std::to_string(status) + " " + std::string(reason_phrase(status)); }

std::expected<http::HeaderMap, UpdaterError> header_set_from_pairs(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  http::HeaderMap headers;
  for (const auto& [name, value] : pairs) {
    // Within a pair the name is judged before the value, and the first fault drops the headers
    // gathered so far.
    if (!http::is_valid_header_name(name)) return std::unexpected(UpdaterError::bad_header_name());
    if (!http::is_valid_header_value(value)) return std::unexpected(UpdaterError::bad_header_value());
    (void)headers.append(name, value);
  }
  return headers;
}

std::expected<PackageBytes, UpdaterError> download_update_package(const Update& update,
                                                                  const DownloadCallbacks& callbacks) {
  // A copy, because the default Accept must not end up in the caller's update.
  http::HeaderMap headers = update.headers;
  if (!headers.contains("accept")) (void)headers.insert("accept", "application/octet-stream");

  http::ClientOptions options;
  options.user_agent = std::string(kUserAgent);
  options.accept_invalid_certs = update.config.dangerous_accept_invalid_certs;
  options.accept_invalid_hostnames = update.config.dangerous_accept_invalid_hostnames;
  options.timeout = update.timeout;
  options.proxy = update.proxy;
  options.max_redirects = kMaxDownloadRedirects;
  // The check further down covers only the URL the request starts with; this applies the same rule
  // to redirect targets.
  options.allow_redirect = is_secure_endpoint;
  auto client = http::Client::build(std::move(options));
  if (!client) return std::unexpected(UpdaterError::http_client(client.error()));

  // A package is fetched only over TLS (or from this machine), whatever the
  // manifest names.
  if (!is_secure_endpoint(update.download_url)) {
    return std::unexpected(UpdaterError::http_client(
        http::HttpError{http::HttpError::Kind::request, update.download_url, "insecure package URL refused"}));
  }

  // The observer captures these by reference and runs during get, so they must outlive that call.
  // An empty status afterwards means that no response head was seen.
  std::optional<int> status;
  std::optional<std::uint64_t> content_length;
  bool reporting = false;
  http::Observer observer;
  observer.on_head = [&](const http::ResponseHead& head) {
    status = head.status;
    reporting = head.status >= 200 && head.status <= 299;
    if (auto length = head.headers.find("content-length")) content_length = read_content_length(*length);
    // A failure's body is never used: it is not read.
    return reporting;
  };
  observer.on_chunk = [&](std::string_view chunk) {
    // A length that did not read is passed on as none, so progress still flows without a total.
    // The callback is tested first because calling an empty std::function throws.
    if (reporting && !chunk.empty() && callbacks.on_chunk) callbacks.on_chunk(chunk.size(), content_length);
  };
  auto response = client->get(update.download_url, headers, observer);
  if (!response) {
    // A failure after a head that was no success is reported by its status.
    if (!status || reporting) return std::unexpected(UpdaterError::http_client(response.error()));
  }
  // After a failed get, status is set here, because an empty one has already returned above.
  if (!reporting) return std::unexpected(UpdaterError::download_failed("Download request failed with status: " + status_text(*status)));
  if (callbacks.on_finish) callbacks.on_finish();

  PackageBytes bytes = std::move(response->body);
  // Verification runs on the same buffer that is returned, so the caller gets exactly the bytes
  // that were checked.
  if (auto verified = verify_update_signature(bytes, update.signature, update.config.pubkey); !verified)
    return std::unexpected(std::move(verified.error()));
  return bytes;
}

}  // namespace tavro::updater
