// The local-file scheme "asset" of the pages: a file of the disk under a URL
// that a page can load (the player plays a stored recording from it). The
// URL is kAssetUrlPrefix followed by the file's absolute path percent-encoded
// as encodeURIComponent does (every byte but letters, digits and - _ . ! ~ *
// ' ( ) as %XX in upper-case hex, "/" as %2F), the form that the front end
// builds and the phone receiver hands out.
//
// Only files that the context's asset scope admits are served: the path is
// made canonical (links resolved, no "..") before the scope sees it, and it
// must be a regular file. Byte ranges ("Range: bytes=…") are answered with
// 206 and the part, so a player can seek.
//
// Thread rule: pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/scope.h"

namespace shell {

inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetUrlPrefix = "asset://localhost/";

// The asset URL of an absolute path.
std::string asset_url(const std::filesystem::path& path);

struct AssetRefusal {
  int status;  // 403 outside the scope or not a file, 404 missing
  std::string text;
};

// The file a request of the scheme names (the URL's path as the request
// gives it, percent-encoded), when the scope admits it.
std::expected<std::filesystem::path, AssetRefusal> asset_file(std::string_view request_path,
                                                              const std::vector<PathPattern>& scope);

// A part of a file to answer, inclusive on both ends.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t length() const { return last - first + 1; }
};

// What a Range header asks of a file of `size` bytes: nothing for no header
// or one this server does not take apart (several ranges, another unit):
// the whole file then; an error for a range the file cannot satisfy (416).
// A part longer than `longest` is cut to its first `longest` bytes, which
// the answer's Content-Range says.
std::expected<std::optional<ByteRange>, std::string> requested_range(std::optional<std::string_view> header,
                                                                     std::uint64_t size, std::uint64_t longest);

}  // namespace shell
