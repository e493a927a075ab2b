/*
 * Turns file paths into asset URLs, and asset requests back into open files and byte ranges.
 * asset_file undoes the encoding of asset_url, resolves the path, asks the scope for a root to
 * open it under, and asks the scope again about the opened descriptor. requested_range touches no
 * file: it works from the header text and the sizes passed in.
 */
#include "shell/asset_protocol.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace shell {
namespace fs = std::filesystem;

std::string asset_url(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(kAssetUrlPrefix);
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for non-ASCII text: byte
  // 0xC3 becomes "%C3". A slash becomes "%2F", which keeps the whole path in one URL level.
  for (unsigned char c : path.string()) {
    // The set that encodeURIComponent leaves as it is.
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
    if (kept) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

// Gives nullopt for a percent sign without two hex digits after it, such as "%4" or "%zz".
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned byte = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    const char* digits = text.data() + i + 1;
    if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) return std::nullopt;
    out += static_cast<char>(byte);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

}  // namespace

std::expected<AssetFile, AssetRefusal> asset_file(std::string_view request_path, const FsScope& scope) {
  // Cut before decoding, so a question mark or hash in a file name, sent as %3F or %23, survives.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  // "/%2Fhome%2F…": the URL's path is one level, the file's path encoded.
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  auto decoded = percent_decoded(request_path);
  const std::string shown(request_path);
  // A NUL byte is refused because system calls would read the path only up to it.
  if (!decoded || decoded->empty() || decoded->front() != '/' || decoded->find('\0') != std::string::npos)
    return std::unexpected(AssetRefusal{403, "not an absolute file path: " + shown});
  std::error_code ec;
  // Resolves symbolic links and dot segments, so the scope judges the real location; it fails when
  // the file does not exist.
  fs::path canonical = fs::canonical(*decoded, ec);
  if (ec) return std::unexpected(AssetRefusal{404, "no such file: " + *decoded});
  const AssetRefusal outside{403, "asset protocol not configured to allow the path: " + *decoded};
  auto place = scope.confine(canonical, FsScope::Access::Read);
  if (!place) return std::unexpected(outside);
  auto fd = place->root.open_for_reading(place->path);
  if (!fd) {
    if (fd.error() == tavro::platform::ConfinedError::outside_root) return std::unexpected(outside);
    if (fd.error() == tavro::platform::ConfinedError::not_regular_file)
      return std::unexpected(AssetRefusal{403, "not a file: " + *decoded});
    return std::unexpected(AssetRefusal{404, "cannot read " + *decoded + ": " + fd.error().message()});
  }
  // The path may have come to name another file since it was resolved, so the check is repeated on
  // what was actually opened.
  if (!scope.admits_opened(fd->get(), FsScope::Access::Read)) return std::unexpected(outside);
  struct stat st {};
  // Asking the descriptor, not the path, gives the size of the very file that is returned.
  if (::fstat(fd->get(), &st) != 0)
    return std::unexpected(AssetRefusal{404, "cannot read " + *decoded + ": " + std::error_code(errno, std::generic_category()).message()});
  return AssetFile{std::move(*fd), std::move(place->path), static_cast<std::uint64_t>(st.st_size)};
}

// Three outcomes: an empty optional when there is no header or its form is not handled, an error
// when the range lies outside the file, and otherwise a range with both ends inclusive.
std::expected<std::optional<ByteRange>, std::string> requested_range(std::optional<std::string_view> header,
                                                                     std::uint64_t size, std::uint64_t longest) {
  if (!header) return std::optional<ByteRange>{};
  std::string_view spec = *header;
  while (spec.starts_with(' ')) spec.remove_prefix(1);
  // A list of several ranges is treated as if no range had been asked for.
  if (!spec.starts_with("bytes=") || spec.find(',') != std::string_view::npos) return std::optional<ByteRange>{};
  spec.remove_prefix(6);
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>{};
  auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t v = 0;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), v).ptr != text.data() + text.size())
      return std::nullopt;
    return v;
  };
  const std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  ByteRange range;
  if (a.empty()) {
    // The last n bytes.
    auto n = number(b);
    if (!n) return std::optional<ByteRange>{};
    if (*n == 0 || size == 0) return std::unexpected(std::string("range not satisfiable"));
    // With size 1000, "bytes=-200" gives 800 to 999; asking for more than the size gives the whole
    // file.
    range.first = *n >= size ? 0 : size - *n;
    range.last = size - 1;
  } else {
    auto first = number(a);
    // An open end means the last byte. For an empty file the 0 only avoids wrapping below zero, as
    // the size check below then refuses the range.
    auto last = b.empty() ? std::optional<std::uint64_t>(size ? size - 1 : 0) : number(b);
    if (!first || !last) return std::optional<ByteRange>{};
    if (*first >= size) return std::unexpected(std::string("range not satisfiable"));
    if (*last < *first) return std::optional<ByteRange>{};
    range.first = *first;
    range.last = std::min(*last, size - 1);
  }
  // A `longest` of 0 means no limit. With 100, "bytes=500-" on 1000 bytes is shortened to 500 to
  // 599.
  if (longest > 0 && range.length() > longest) range.last = range.first + longest - 1;
  return std::optional<ByteRange>(range);
}

}  // namespace shell
