// Serving the embedded front end: request path → table entry → file bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"

namespace shell {

struct ServedAsset {
  std::string key;           // the table key that answered, "/index.html"
  std::string content_type;  // by the key's extension
  std::vector<std::uint8_t> body;
};

// Resolves a request path ("/", "/setting", "/assets/index-1a2b3c4d.js") to a
// key: the path itself, then the path with ".html", then with "/index.html",
// and failing all three "/index.html", so every request of a page is answered
// and unknown routes reach the single-page application. Each fallback is
// logged at debug level. The path comes as the URL has it: its escapes are
// decoded first ("%20" is a space, "%E6%8C%87" is "指"). A path that does not
// decode to UTF-8 (a bad escape, bytes that are no UTF-8) is a miss, and so is
// one with "%2F": that byte would be part of a name, and no name holds it.
// Fails only when the table has no "/index.html" or a body is not a valid
// Brotli stream.
std::expected<ServedAsset, std::string> serve_asset(const EmbeddedAssetTable& table, std::string_view request_path);

// The key that serve_asset answers with, without decompressing.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path);

// Decompresses one Brotli stream.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data);

// The request path with its %XX escapes decoded, or nothing when an escape
// is cut off or not hexadecimal, when one stands for "/", or when the result
// is not UTF-8.
std::optional<std::string> decode_request_path(std::string_view path);

// The content security policy of every response of the app scheme. Pages
// run only the embedded scripts: those of the app's own origin, and exactly
// the table's script hashes; no inline or evaluated script. Styles come from
// the app and inline; media and images also from data:, blob: and the
// local-file scheme, and media from `media_origin` (the media server's,
// "http://127.0.0.1:<port>"; empty: none) as the one http origin; pages
// connect to http(s) services; no page embeds a frame or an object, so none
// may.
std::string page_security_policy(const EmbeddedAssetTable& table, std::string_view media_origin = {});

// A content type by file extension ("text/html", "application/javascript", …).
std::string_view content_type_for(std::string_view path);

}  // namespace shell
