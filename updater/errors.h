// UpdaterError: the one error of every updater operation. Each variant has
// one fixed English text, some with a detail put in; a variant that holds a
// facility's error (I/O, JSON, URL, HTTP, …) shows exactly that error's text.
// No caller branches on the variant: the text is what leaves the updater.
//
// Guaranteed: text() is one line (a detail is kept as given) and never
// fails. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "http_client/client.h"
#include "url/parse_error.h"

namespace tavro::updater {

class UpdaterError {
 public:
  enum class Kind : std::uint8_t {
    NoEndpoints, Io, Json, NoValidRelease, NoExtractPath, InvalidUrl, HttpClient, PlatformNotFound,
    FallbackPlatformsNotFound, DownloadFailed, SignatureCheck, Base64, SignatureNotUtf8, Archive,
    BinaryNotInArchive, UnknownPackageFormat, HttpRequest, BadHeaderValue, BadHeaderName, DateFormatFailed,
    InsecureEndpoint, Framework,
  };

  static UpdaterError no_endpoints();
  // "<the system's message> (os error <code>)".
  static UpdaterError io(std::error_code error);
  // An I/O failure that no system error code describes: its own message.
  static UpdaterError io_message(std::string message);
  static UpdaterError json(std::string reason);
  static UpdaterError no_valid_release();
  static UpdaterError no_extract_path();
  static UpdaterError invalid_url(url::ParseError error);
  static UpdaterError http_client(const http::HttpError& error);
  // An HttpClient error of our own: "update response is larger than <n>
  // bytes".
  static UpdaterError manifest_too_large(std::uint64_t limit);
  static UpdaterError platform_not_found(std::string target);
  // The names in the order they were tried.
  static UpdaterError fallback_platforms_not_found(const std::vector<std::string>& targets);
  static UpdaterError download_failed(std::string detail);
  static UpdaterError signature_check(std::string text);
  static UpdaterError base64(std::string text);
  static UpdaterError signature_not_utf8(std::string_view base64_text);
  static UpdaterError archive(std::string text);
  static UpdaterError binary_not_in_archive();
  static UpdaterError unknown_package_format();
  // The request builder's text: "invalid HTTP header name" or "failed to
  // parse header value".
  static UpdaterError http_request(std::string text);
  static UpdaterError bad_header_value();
  static UpdaterError bad_header_name();
  static UpdaterError date_format_failed();
  static UpdaterError insecure_endpoint();
  static UpdaterError framework(std::string text);

  Kind kind() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }
  // What the failing facility said beyond the text (libcurl's words), for
  // logs; usually empty.
  const std::string& detail() const noexcept { return detail_; }

 private:
  UpdaterError(Kind kind, std::string text, std::string detail = {})
      : kind_(kind), text_(std::move(text)), detail_(std::move(detail)) {}
  Kind kind_;
  std::string text_;
  std::string detail_;
};

// The error's one-line text.
inline const std::string& updater_error_text(const UpdaterError& error) { return error.text(); }

// "<message> (os error <code>)" for an error the system reported.
std::string io_error_text(std::error_code error);

}  // namespace tavro::updater
