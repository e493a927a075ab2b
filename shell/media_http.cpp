/*
 * Turns the text of a request head into a MediaRequest and that into a MediaAnswer, without
 * touching a socket. A caller first uses media_head_length to learn whether a head is complete,
 * cuts it there, and gives it to read_media_request, whose empty result media_answer turns into a
 * 400. media_answer then checks method, host, secret, file and range in that order, and the first
 * check that fails decides the answer. The file's bytes are not read here: the answer carries the
 * open file and the span to send.
 */
#include "shell/media_http.h"

#include <fmt/format.h>

#include "base/ascii_case.h"
#include "shell/assets.h"

namespace shell {
namespace {

using tavro::base::ascii_iequals;

constexpr std::string_view kEnd = "\r\n\r\n";

// The characters HTTP allows in a token. Methods and header names must consist of them, which also
// refuses a space before the colon.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether a comma-separated header value holds `token` (case ignored).
bool lists_token(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    // With no comma left, substr takes the whole rest. For "keep-alive, Close" the second round
    // compares "Close" with the token.
    if (ascii_iequals(trimmed(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The first path component of `target` against the secret, every byte
// looked at whatever the first difference, so that the time an answer takes
// tells nothing of how much of a guess was right. The rest, "/" kept, is
// the file's part as asset_file takes it.
std::optional<std::string_view> file_part(std::string_view target, std::string_view secret) {
  // With the secret "abc", the target "/abc/%2Ftmp%2Fa" gives "/%2Ftmp%2Fa"; a target without a
  // second slash gives nothing.
  if (!target.starts_with('/')) return std::nullopt;
  target.remove_prefix(1);
  const std::size_t slash = target.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view given = target.substr(0, slash);
  // The loop below indexes both texts with the same i, so their lengths must agree.
  if (given.size() != secret.size()) return std::nullopt;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  if (difference != 0) return std::nullopt;
  return target.substr(slash);
}

// `extra` is either empty or whole header lines, each with its own "\r\n", because the format adds
// just the empty line after it.
std::string head_of(int status, std::string_view reason, std::string_view type, std::uint64_t length,
                    std::string_view extra, bool close) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccept-Ranges: bytes\r\n"
      // Recordings stay out of the web view's cache, and nothing is taken
      // for another type than the file's.
      "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n{}{}\r\n",
      status, reason, type, length, extra, close ? "Connection: close\r\n" : "");
}

MediaAnswer text_answer(int status, std::string_view reason, std::string text, std::string extra, bool close,
                        bool with_body) {
  MediaAnswer answer;
  answer.status = status;
  // Takes the length before the text is moved away. The head announces it even when with_body is
  // false, as an answer to HEAD should.
  answer.head = head_of(status, reason, "text/plain; charset=utf-8", text.size(), extra, close);
  if (with_body) answer.text = std::move(text);
  answer.close = close;
  return answer;
}

}  // namespace

std::optional<std::size_t> media_head_length(std::string_view received) {
  const std::size_t at = received.find(kEnd);
  if (at == std::string_view::npos) return std::nullopt;
  // For "GET / HTTP/1.1\r\n\r\n" the empty line is found at 14 and the result is 18.
  return at + kEnd.size();
}

std::optional<MediaRequest> read_media_request(std::string_view head) {
  if (!head.ends_with(kEnd)) return std::nullopt;
  head.remove_suffix(2);  // every line, the last included, ends "\r\n"
  // Always found, as the head still ends in "\r\n"; the same holds for each field below, so adding
  // 2 to the position stays in range.
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  head.remove_prefix(line_end + 2);

  MediaRequest request;
  const std::size_t space = line.find(' ');
  const std::size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
  // Exactly two spaces are accepted. In "GET /a HTTP/1.1" they stand at 3 and 6, which leaves the
  // two characters "/a" as target.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, space);
  const std::string_view target = line.substr(space + 1, second - space - 1);
  const std::string_view version = line.substr(second + 1);
  if (method.empty() || !std::ranges::all_of(method, is_token_char) || !target.starts_with('/')) return std::nullopt;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  request.method = method == "GET" ? MediaRequest::Method::get
                   : method == "HEAD" ? MediaRequest::Method::head
                                      : MediaRequest::Method::other;
  request.target = std::string(target);
  // HTTP/1.0 starts as false, and no header below can turn it to true.
  request.keep_alive = version == "HTTP/1.1";

  while (!head.empty()) {
    const std::size_t end = head.find("\r\n");
    const std::string_view field = head.substr(0, end);
    head.remove_prefix(end + 2);
    const std::size_t colon = field.find(':');
    // An empty name or a line without a colon fails here, as does an empty line inside the head. A
    // folded line that holds a colon fails on its leading blank in the name check.
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = field.substr(0, colon);
    if (!std::ranges::all_of(name, is_token_char)) return std::nullopt;
    const std::string_view value = trimmed(field.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f) return std::nullopt;
    // Refuses a second header even when it repeats the first value or the first was empty, since
    // what counts is whether the optional is set.
    auto once = [&](std::optional<std::string>& into) {
      if (into) return false;
      into = std::string(value);
      return true;
    };
    if (ascii_iequals(name, "Host")) {
      if (!once(request.host)) return std::nullopt;
    } else if (ascii_iequals(name, "Range")) {
      if (!once(request.range)) return std::nullopt;
    } else if (ascii_iequals(name, "Content-Length")) {
      // Body bytes would stay in the connection's buffer and be taken for the next request's head,
      // so only a literal "0" passes.
      if (value != "0") return std::nullopt;
    } else if (ascii_iequals(name, "Transfer-Encoding")) {
      return std::nullopt;
    } else if (ascii_iequals(name, "Connection")) {
      if (lists_token(value, "close")) request.keep_alive = false;
    }
  }
  return request;
}

MediaAnswer media_answer(const std::optional<MediaRequest>& request, const MediaSite& site, const FsScope& scope) {
  if (!request) {
    // Without a readable head it is unknown where a next request would begin, so the connection
    // closes.
    MediaAnswer answer = text_answer(400, "Bad Request", "bad request", "", true, true);
    answer.reason = "a head that is no request of this server";
    return answer;
  }
  const bool with_body = request->method != MediaRequest::Method::head;
  const bool close = !request->keep_alive;
  if (request->method == MediaRequest::Method::other) {
    MediaAnswer answer = text_answer(405, "Method Not Allowed", "method not allowed", "Allow: GET, HEAD\r\n", close, true);
    answer.reason = "another method than GET or HEAD";
    return answer;
  }
  // Every refusal sends the same status and text; the reason stays in the answer for the log
  // alone.
  auto refuse = [&](std::string reason) {
    MediaAnswer answer = text_answer(kRefusedStatus, "Forbidden", std::string(kRefusedText), "", close, with_body);
    answer.reason = std::move(reason);
    return answer;
  };
  // A page elsewhere that a name of its own leads here (DNS rebinding)
  // sends its own name as the Host.
  if (request->host != site.host) return refuse("a request for another host");
  // A view into request->target, valid only as long as the request.
  const auto part = file_part(request->target, site.secret);
  if (!part) return refuse("a request without the secret");
  auto file = asset_file(*part, scope);
  if (!file) return refuse(std::move(file.error().text));

  const std::uint64_t size = file->size;
  auto range = requested_range(request->range, size, 0);
  if (!range) {
    MediaAnswer answer = text_answer(416, "Range Not Satisfiable", range.error(),
                                     fmt::format("Content-Range: bytes */{}\r\n", size), close, with_body);
    answer.reason = "a range past the end";
    return answer;
  }
  MediaAnswer answer;
  answer.close = close;
  const std::string_view type = content_type_for(file->path.string());
  // Two layers: an error was answered with 416 above, and an empty optional here means that the
  // whole file is sent.
  if (*range) {
    const ByteRange r = **range;
    answer.status = 206;
    // Content-Range names the last byte itself: the first 100 bytes of a 1000-byte file read
    // "bytes 0-99/1000".
    answer.head = head_of(206, "Partial Content", type, r.length(),
                          fmt::format("Content-Range: bytes {}-{}/{}\r\n", r.first, r.last, size), close);
    answer.first = r.first;
    answer.length = r.length();
  } else {
    answer.status = 200;
    answer.head = head_of(200, "OK", type, size, "", close);
    answer.length = size;
  }
  // HEAD keeps the head with its full Content-Length, but gets neither a file nor bytes to send.
  if (!with_body) answer.length = 0;
  else answer.file = std::move(*file);
  return answer;
}

}  // namespace shell
