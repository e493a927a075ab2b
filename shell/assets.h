// Serving the embedded front end: request path → table entry → file bytes.
#pragma once

#include <cstdint>
#include <expected>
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
// logged at debug level. Fails only when the table has no "/index.html" or a
// body is not a valid Brotli stream.
std::expected<ServedAsset, std::string> serve_asset(const EmbeddedAssetTable& table, std::string_view request_path);

// The key that serve_asset answers with, without decompressing.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path);

// Decompresses one Brotli stream.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data);

// A content type by file extension ("text/html", "application/javascript", …).
std::string_view content_type_for(std::string_view path);

}  // namespace shell
