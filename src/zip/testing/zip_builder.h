// Test helper: writes ZIP archives byte by byte from entries whose payload
// the test supplies already compressed (by the xz or zstd tools, say), so
// that tests can make archives no tool makes: methods 93 and 95 with chosen
// streams, Zip64 records, wrong CRCs and sizes, unsafe names, links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::zip_testing {

struct BuiltEntry {
  std::string name;
  std::uint16_t method = 0;
  std::string payload;        // the bytes as stored in the archive
  std::string content;        // the uncompressed bytes: size and CRC come from it...
  std::optional<std::uint32_t> crc32;              // ...unless given here
  std::optional<std::uint64_t> uncompressed_size;  // ...or here
  std::uint16_t flags = 0x0800;                    // UTF-8 names
  std::uint16_t version_made_by = 0x031E;          // Unix, 3.0
  std::uint32_t external_attributes = 0100644u << 16;
  // Where the central record says the local record lies; when set, the
  // entry writes no local record of its own (entries that share bytes).
  std::optional<std::uint64_t> local_offset;
};

// The length of the local header that build_zip writes for `e` without
// Zip64, its name included: the entry's data start that far into its local
// record.
std::uint64_t local_header_size(const BuiltEntry& e);

struct BuildOptions {
  // Zip64 extra fields on every entry and the Zip64 end records.
  bool zip64 = false;
  std::string comment;
};

// The archive's bytes.
std::string build_zip(const std::vector<BuiltEntry>& entries, const BuildOptions& options = {});

// A stored entry of `content`.
BuiltEntry stored_entry(std::string name, std::string content);

// The raw deflate stream (no zlib wrapper) that zlib makes of `data` at
// `level` with `strategy` (zlib's numbers; 0 is its default strategy).
// Throws std::runtime_error when zlib fails.
std::string raw_deflate(std::string_view data, int level = 9, int strategy = 0);

// A deflated entry of `content`.
BuiltEntry deflated_entry(std::string name, std::string content);

}  // namespace tavro::zip_testing
