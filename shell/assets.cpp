/*
 * Turns a request path into the bytes and content type of an embedded file, and builds the
 * security policy text for the pages. A request is cut at its query, decoded, matched against the
 * table with fallbacks, and the entry found is then decompressed. The lookups are binary searches,
 * so the table must be sorted by path. No state is kept between calls; what the functions need
 * comes in through their arguments.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/debug_text.h"
#include "base/utf8.h"
#include "shell/log.h"

namespace shell {
namespace {
using tavro::base::shown_text;
constexpr std::string_view kTarget = "karvo::assets";
constexpr std::string_view kIndex = "/index.html";
}  // namespace

// Needs `entries` in ascending byte order of path; in another order the search can miss a path
// that is there. The pointer leads into the table's entries and is null on a miss.
const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == entries.end() || it->path != path) return nullptr;
  return &*it;
}

namespace {
// Steps from one sequence to the next; a length of 0 marks bytes that form no valid sequence.
// Empty text passes.
bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const std::size_t n = tavro::base::utf8_sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}
}  // namespace

std::optional<std::string> decode_request_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // Both digits must lie inside the path: in "/about%4" the escape starts at 6 of 8 characters,
    // and 6 + 2 reaches the end.
    if (i + 2 >= path.size()) return std::nullopt;
    unsigned byte = 0;
    const char* digits = path.data() + i + 1;
    // Comparing the end pointer demands two hex digits: "4G" parses as 4 but stops after one
    // character.
    if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) return std::nullopt;
    if (byte == '/') return std::nullopt;
    out += static_cast<char>(byte);
    i += 2;
  }
  // Checked on the whole result, since one character can span several escapes, as the three of
  // "%E6%8C%87" do.
  if (!is_utf8(out)) return std::nullopt;
  return out;
}

// The final "/index.html" is returned without a lookup, so a caller must still expect that key to
// be absent from the table.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view raw_path) {
  // Query and fragment never name a file; their escapes are not decoded.
  raw_path = raw_path.substr(0, raw_path.find_first_of("?#"));
  const std::optional<std::string> decoded = decode_request_path(raw_path);
  if (!decoded) {
    LOG_DEBUG(kTarget, "asset `{}` not found; fallback to index.html", shown_text(raw_path));
    return std::string(kIndex);
  }
  // Slashes at both ends are dropped, so "/docs/" is tried as "/docs", "/docs.html" and
  // "/docs/index.html", and a path of slashes alone is the index.
  std::string_view trimmed = *decoded;
  while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::string(kIndex);

  std::string key = "/" + std::string(trimmed);
  if (table.find(key)) return key;
  std::string with_html = key + ".html";
  LOG_DEBUG(kTarget, "asset `{}` not found; fallback to {}", shown_text(key), shown_text(with_html));
  if (table.find(with_html)) return with_html;
  std::string with_index = key + "/index.html";
  LOG_DEBUG(kTarget, "asset `{}` not found; fallback to {}", shown_text(with_html), shown_text(with_index));
  if (table.find(with_index)) return with_index;
  LOG_DEBUG(kTarget, "asset `{}` not found; fallback to index.html", shown_text(with_index));
  return std::string(kIndex);
}

// The decoder gets all input at once and a fresh 64 KiB chunk each turn, so a 150 KiB body takes
// three turns. A request for more input therefore means a truncated stream and ends the loop as an
// error.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::unexpected(std::string("brotli: out of memory"));
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Input left over after a complete stream is an error too: an entry must hold exactly one
  // stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
    return std::unexpected(std::string("brotli: corrupt stream"));
  return out;
}

std::expected<ServedAsset, std::string> serve_asset(const EmbeddedAssetTable& table, std::string_view request_path) {
  std::string key = resolve_asset_key(table, request_path);
  // This misses only when resolve_asset_key gave its unchecked last fallback.
  const EmbeddedAsset* entry = table.find(key);
  if (!entry) return std::unexpected("asset `" + key + "` is missing from the embedded front end");
  auto body = brotli_decompress(entry->brotli);
  if (!body) return std::unexpected(key + ": " + body.error());
  // The type follows the resolved key, not the request, so "/setting" answered by "/index.html" is
  // "text/html".
  return ServedAsset{key, std::string(content_type_for(key)), std::move(*body)};
}

// The hashes and the origin go into the text unchanged. Hashes must bring their own single quotes,
// and neither may hold a semicolon, which would begin a new directive.
std::string page_security_policy(const EmbeddedAssetTable& table, std::string_view media_origin) {
  std::string scripts = "'self'";
  for (std::string_view hash : table.script_hashes) {
    scripts += ' ';
    scripts += hash;
  }
  std::string media = "'self' data: blob: asset:";
  if (!media_origin.empty()) {
    media += ' ';
    media += media_origin;
  }
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: asset:; media-src " + media + "; font-src 'self' data:; "
         "connect-src 'self' http: https: asset:; worker-src 'self' blob:; "
         "frame-src 'none'; child-src 'none'; object-src 'none'";
}

// Matches the end of the path, case-sensitively, so "/a.JS" gets the fallback type. No listed
// extension is the ending of another, so their order does not matter.
std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "application/javascript"}, {".mjs", "application/javascript"},
      {".css", "text/css"},          {".json", "application/json"},     {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".gif", "image/gif"},             {".webp", "image/webp"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},           {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},             {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},         {".ogg", "audio/ogg"},             {".flac", "audio/flac"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},          {".ttf", "font/ttf"},
      {".txt", "text/plain"},        {".wasm", "application/wasm"},
  };
  for (const auto& [ext, type] : kTypes) {
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // the extension.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace shell
