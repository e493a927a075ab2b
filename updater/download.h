// The package download: one GET of the update's package with a new HTTP
// client, the body streamed into memory with each chunk reported before it
// is appended, then the signature verified against the whole body.
//
// Guaranteed: no request goes to a URL that is not secure (config.h): the
// package URL and every redirect target are judged before anything is sent
// there; at most 10 redirects are followed. on_chunk is called once per
// received chunk, in order, before it is appended; on_finish once, only
// when the whole body arrived; the signature is checked after on_finish.
// Bytes come back only when the signature verified. The body of an answer
// that is no success is not read. Nothing is written to disk.
// Threads: blocks the calling thread on the network; the callbacks run on
// it. Any number of downloads may run at once.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_client/header_map.h"
#include "updater/errors.h"
#include "updater/update.h"

namespace tavro::updater {

inline constexpr std::size_t kMaxDownloadRedirects = 10;

// The package's bytes, whole, as downloaded and verified.
using PackageBytes = std::string;

struct DownloadCallbacks {
  // The chunk's length and the response's Content-Length (when it reads).
  std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length)> on_chunk;
  std::function<void()> on_finish;
};

// A Content-Length value: every byte a tab or visible ASCII, an optional
// "+" and decimal digits only, without overflow; none otherwise.
std::optional<std::uint64_t> read_content_length(std::string_view value);

// "404 Not Found", "599 <unknown status code>": the code and its standard
// reason phrase.
std::string status_text(int status);

// A new header set from [name, value] pairs, a repeated name keeping every
// value; BadHeaderName or BadHeaderValue for the first bad pair.
std::expected<http::HeaderMap, UpdaterError> header_set_from_pairs(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// Downloads `update`'s package with its headers (plus "Accept:
// application/octet-stream" unless it has an Accept), time-out and proxy,
// and verifies it with its signature and the configuration's public key.
std::expected<PackageBytes, UpdaterError> download_update_package(const Update& update,
                                                                  const DownloadCallbacks& callbacks);

}  // namespace tavro::updater
