// The HTTP texts of a failed download: the status with its standard reason
// phrase, the Content-Range rule, the checks of the request headers a page
// gives, and a response body read as text.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavro::model_download {

// The status code's reason phrase in the IANA registry ("Not Found"), or
// empty for a code it does not name.
std::string_view standard_reason_phrase(int status);

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_text(int status);

struct ContentRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> total;  // none: "*"
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// "bytes <start>-<end>/<total or *>", white space around it trimmed; the end
// is not read. None when the value is missing or does not have that form.
std::optional<ContentRange> parse_content_range(const std::optional<std::string>& value);

// The request's headers: those the page gave, checked, with later names
// replacing earlier ones regardless of letter case, and the Range header
// this download adds, which replaces a given one.
struct RequestHeaders {
  std::vector<std::pair<std::string, std::string>> given;
  std::optional<std::string> range;  // "bytes=<part size>-"
};

// "Invalid download header name <name>: invalid HTTP header name" or
// "Invalid download header value for <name>: failed to parse header value".
std::expected<RequestHeaders, std::string> model_download_headers(
    const std::unordered_map<std::string, std::string>& headers, std::uint64_t part_size);

// The body as text: the charset of Content-Type (UTF-8, UTF-16 or a single
// byte set such as ISO-8859-1, read as windows-1252), UTF-8 when it names
// none or one we do not know; a byte-order mark overrides it. Bytes that do
// not decode become U+FFFD.
std::string body_text(std::string_view body, const std::optional<std::string>& content_type);

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace tavro::model_download
