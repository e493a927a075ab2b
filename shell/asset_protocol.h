// The local-file scheme "asset" of the pages: a file of the disk under a URL
// that a page can load (the player plays a stored recording from it). The
// URL is kAssetUrlPrefix followed by the file's absolute path percent-encoded
// as encodeURIComponent does (every byte but letters, digits and - _ . ! ~ *
// ' ( ) as %XX in upper-case hex, "/" as %2F), the form that the front end
// builds and the phone receiver hands out.
//
// Only files that the context's asset scope admits are served: the path is
// made canonical (links resolved, no "..") before the scope sees it, the
// file is opened beneath the admitting folder (FsScope::confine), what was
// opened must be admitted by where the kernel says it lies, and it must be a
// regular file (opened without waiting, so a FIFO never holds the caller).
// The answer is read from that descriptor, never from the path again. Byte
// ranges ("Range: bytes=…") are answered with 206 and the part, so a player
// can seek.
//
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "shell/fs_scope.h"

namespace shell {

inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetUrlPrefix = "asset://localhost/";

// The one answer to every request for a file that is not served, whatever
// the reason, so that no answer tells whether a file exists: the asset
// scheme's and the media server's (shell/media_server.h).
inline constexpr int kRefusedStatus = 403;
inline constexpr std::string_view kRefusedText = "asset protocol not configured to allow the path";

// The asset URL of an absolute path.
std::string asset_url(const std::filesystem::path& path);

struct AssetRefusal {
  int status;  // 403 outside the scope or not a file, 404 missing
  std::string text;
};

// The open file a request names, as the scheme serves it.
struct AssetFile {
  tavro::platform::UniqueFd fd;  // blocking, at offset 0
  std::filesystem::path path;    // canonical
  std::uint64_t size = 0;
};

// The file a request of the scheme names (the URL's path as the request
// gives it, percent-encoded), opened, when the scope admits it.
std::expected<AssetFile, AssetRefusal> asset_file(std::string_view request_path, const FsScope& scope);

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
