// The HTTP of the media server (shell/media_server.h): taking a request's
// head apart, and what to answer it with. Separate from the sockets so that
// every rule here can be checked on texts alone.
//
// A request names a file as "/<secret>/<the file's absolute path
// percent-encoded as an asset URL has it>" (shell/asset_protocol.h), and is
// served by the asset scheme's own rules: asset_file opens and checks the
// file against the asset scope, requested_range reads the Range header. The
// answer to anything the server does not serve, a wrong or missing secret
// or another Host included, is the asset scheme's one refusal, so that no
// answer tells whether the secret was right or a file exists.
//
// Thread rule: pure functions, apart from media_answer opening the file;
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_protocol.h"
#include "shell/fs_scope.h"

namespace shell {

// The most bytes of a request's head the server reads.
inline constexpr std::size_t kLongestMediaHead = 16 * 1024;

struct MediaRequest {
  enum class Method { get, head, other };
  Method method = Method::other;
  std::string target;               // as sent, "/<secret>/%2Fhome%2F…"
  std::optional<std::string> host;  // the Host header
  std::optional<std::string> range; // the Range header
  // HTTP/1.1 without "Connection: close": the connection takes another
  // request after the answer.
  bool keep_alive = false;
};

// How far the head reaches in what was received: the offset just past its
// empty line ("\r\n\r\n"), or nothing while it is not whole.
std::optional<std::size_t> media_head_length(std::string_view received);

// The request of a whole head (its empty line included), or nothing for a
// head this server does not take: no "METHOD /target HTTP/1.x" line, a
// header line that is not "name: value" (a folded one included), a body
// announced (Content-Length other than 0, any Transfer-Encoding), or two
// Host or Range headers.
std::optional<MediaRequest> read_media_request(std::string_view head);

// Where the server is reached and what a request must name.
struct MediaSite {
  std::string host;    // "127.0.0.1:<port>", as a client's Host header has it
  std::string secret;  // the first path component of every URL served
};

// One answer: its head, and the part of a file that follows it, if any.
struct MediaAnswer {
  int status = 0;
  std::string head;                // status line, headers, empty line
  std::optional<AssetFile> file;   // the body's source; none: `text` is the body
  std::uint64_t first = 0;         // the first byte of the file to send
  std::uint64_t length = 0;        // bytes of the file to send
  std::string text;                // a body that is no file
  bool close = false;              // the connection ends after the answer
  // Why a request was refused, for the log (never sent).
  std::string reason;
};

// The answer to a head: 400 (and close) for nothing (a head that could not
// be read); 405 for another method than GET or HEAD; the one refusal for a
// wrong Host, a wrong or missing secret and any file asset_file does not
// serve; 416 for a range the file cannot satisfy; else 200 with the whole
// file or 206 with the range asked for, unbounded (the body is sent a piece
// at a time). HEAD gets the same head and no body.
MediaAnswer media_answer(const std::optional<MediaRequest>& request, const MediaSite& site, const FsScope& scope);

}  // namespace shell
