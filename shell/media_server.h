// MediaServer: the files of the asset scope for the pages' media player,
// over HTTP on the loopback interface. WebKitGTK plays media through
// GStreamer, whose sources read http(s) (through the web view's network
// process, in byte ranges) but not the app's own schemes, so a recording
// that the player must stream, however long, is served here; everything
// else a page loads keeps the asset scheme.
//
// Every URL is "<base()><the file's absolute path encoded as an asset URL
// has it>", base() being "http://127.0.0.1:<port>/<secret>/": the port is
// the system's choice, the secret 128 bits from the kernel drawn when the
// server starts, and the shell hands the base only to its own pages. What
// a request gets is decided by shell/media_http.h: the asset scope's rule,
// the asset scheme's range reading and its one refusal.
//
// Guaranteed: bound to 127.0.0.1 alone. GET and HEAD, with one byte range
// or none (200, 206 with Content-Range, 416), keep-alive connections. A
// body is read from the descriptor asset_file checked, a piece (at most
// Limits::piece bytes) at a time as the peer takes it, never from the path
// again and never whole into memory; a file that shrinks while it is sent
// ends the connection short of the length announced. At most
// Limits::most_connections connections are open: a connection beyond them
// takes the place of the one that has waited longest for a request, or is
// closed unanswered when every one is sending. A connection that brings no
// whole head within Limits::request_wait of its last answer (or its
// start), or takes no byte of an answer for Limits::send_wait, is closed.
// Destroying the server closes the listener and every connection and joins
// its thread; nothing of it runs afterwards.
// Not guaranteed: that a peer that reads slowly gets its answer at any rate.
// Thread rule: start, the accessors and the destructor from any one thread;
// the connections are served on the server's own thread. `scope` must
// outlive the server.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "shell/fs_scope.h"

namespace shell {

class MediaServer {
 public:
  struct Limits {
    std::size_t most_connections = 16;
    std::chrono::milliseconds request_wait{15'000};
    std::chrono::milliseconds send_wait{60'000};
    std::size_t piece = 256 * 1024;
  };

  // The server, listening and served on its thread; or why the listener
  // could not be made ("media server: bind failed: <error>").
  static std::expected<std::unique_ptr<MediaServer>, std::string> start(const FsScope& scope, Limits limits);
  static std::expected<std::unique_ptr<MediaServer>, std::string> start(const FsScope& scope) {
    return start(scope, Limits{});
  }
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>", the pages' media-src.
  const std::string& origin() const;
  // origin() + "/<secret>/".
  const std::string& base() const;
  std::uint16_t port() const;
  // The connections open now.
  std::size_t open_connections() const;

  struct Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
