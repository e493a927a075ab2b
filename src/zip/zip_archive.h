// Our ZIP archive reader: the central directory (with Zip64), the local
// headers, and the entries' content through the methods stored, deflate,
// deflate64, bzip2, LZMA, xz and zstd, each entry's CRC-32 and size checked.
//
// Guaranteed: opening reads only the end records, the central directory and
// each entry's local header; nothing an archive declares (entry count,
// sizes, offsets) is allocated or trusted before it is checked against the
// archive's size. No two entries share bytes: an archive whose entries'
// local records (header and data) overlap is refused at opening, so no
// entry's data can be unpacked twice under other names. Every error is one
// line of text. An entry reader gives the entry's bytes and, at their end,
// checks that their count equals the declared size and their CRC-32 the
// declared CRC; a mismatch or a damaged stream is an error, never a short or
// silent success.
// Not guaranteed: multi-disk archives, encrypted entries and data placed
// before the archive (self-extracting stubs) are refused, not read.
// Thread rule: a ZipArchive is read only after opening; entry readers of one
// archive may be used on different threads, each reader by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zip/byte_source.h"
#include "zip/zip_entry.h"

namespace tavro::zip {

// The decompressed content of one entry, read front to back.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Fills `out` with the next bytes; 0 at the end, once size and CRC have
  // been found right. After an error the reader is not to be used again.
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) = 0;
};

class ZipArchive {
 public:
  // Reads the archive's central directory. Errors name what is wrong
  // ("no end of central directory record found", ...).
  static std::expected<ZipArchive, std::string> open(std::shared_ptr<const ByteSource> source);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The content of entry `index` (below entries().size()). Fails for an
  // encrypted entry, a method this reader does not know, or a local header
  // that is missing or leads outside the archive.
  std::expected<std::unique_ptr<EntryReader>, std::string> open_entry(std::size_t index) const;

 private:
  // Where each entry's data starts, or why its local header cannot be used
  // (reported when the entry is opened).
  using DataStart = std::expected<std::uint64_t, std::string>;

  ZipArchive(std::shared_ptr<const ByteSource> source, std::vector<ZipEntry> entries, std::vector<DataStart> data)
      : source_(std::move(source)), entries_(std::move(entries)), data_(std::move(data)) {}

  std::shared_ptr<const ByteSource> source_;
  std::vector<ZipEntry> entries_;
  std::vector<DataStart> data_;
};

}  // namespace tavro::zip
