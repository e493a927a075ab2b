// One model archive's HTTP GET over libcurl: the request with the page's
// headers, the response head, then the body piece by piece, each wait
// raced against the download's cancel signal.
//
// Guaranteed: only http and https URLs are fetched, also after a redirect.
// Redirects (301, 302, 303, 307, 308 with a Location, at most 10) are
// followed here rather than by libcurl, so that the page's headers go only
// to the origin (scheme, host and port) of the URL the page gave; other
// hosts get the Range header alone. Nothing here writes a log line, so the
// headers never reach a log. Each wait (for the head, for one piece of the
// body) ends after its limit without data; the whole transfer has no limit.
// Pieces are handed out in order, and at most about 4 MiB is held in
// memory: the transfer is paused while that much waits to be taken.
// When both a cancel and data are ready, which one a wait reports is chosen
// at random on each look, so that neither is favoured.
// Thread rule: one thread uses the object; the cancel signal may be set from
// any thread (it wakes the wait).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "model_download/http_texts.h"
#include "model_download/state.h"

namespace tavro::model_download {

struct ResponseHead {
  int status = 0;
  std::optional<std::string> content_range;
  std::optional<std::string> content_type;
  std::optional<std::uint64_t> content_length;  // none: not declared
};

enum class WaitEnd { ready, canceled, timed_out, failed };

class HttpDownload {
 public:
  // Error: the client's text when it cannot be made.
  static std::expected<std::unique_ptr<HttpDownload>, std::string> create(CancelSignalPtr signal);
  ~HttpDownload();
  HttpDownload(const HttpDownload&) = delete;
  HttpDownload& operator=(const HttpDownload&) = delete;

  struct HeadWait {
    WaitEnd end;
    ResponseHead head;  // for ready
    std::string error;  // for failed: the client's text
  };
  // Sends the request (dropping any response still open) and waits for the
  // head of the final response.
  HeadWait request(const std::string& url, const RequestHeaders& headers, std::chrono::milliseconds limit);

  struct PieceWait {
    WaitEnd end;
    // For ready: the next bytes of the body, valid until the next call; empty
    // at the end of the body.
    std::span<const std::uint8_t> bytes;
    std::string error;  // for failed
  };
  PieceWait next_piece(std::chrono::milliseconds limit);

 private:
  struct Impl;
  explicit HttpDownload(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::model_download
