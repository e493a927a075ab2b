/*
 * Opens an archive from its end backwards: the end record (or its Zip64 counterpart) gives the
 * bounds of the central directory, whose entries are then read in order through one RangeReader.
 * Each entry's local header is visited next to find where its data starts, and overlapping records
 * are refused. A bad local header does not fail the opening; its error is kept beside the entry
 * and returned by open_entry. That method puts a decoder over just the entry's compressed bytes
 * and wraps it in a reader that checks size and CRC-32.
 */
#include "zip/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/utf8.h"
#include "zip/cp437.h"
#include "zip/decoders.h"
#include "zip/range_reader.h"

namespace tavro::zip {
namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;
// These sizes cover the fixed parts only; names, extra fields and comments follow them and have
// their lengths stored inside.
constexpr std::size_t end_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_size = 30;
constexpr std::size_t max_comment = 0xFFFF;

// ZIP numbers are little-endian: the bytes 34 12 give 0x1234. These helpers check no bounds, so
// the caller must have made sure that the bytes exist.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  // Widening each byte first keeps the shifts unsigned; a top byte of 0x80 or more would otherwise
  // reach the sign bit of int.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }


// The directory's bounds as absolute offsets. Once read_directory returns them, offset + size is
// at most end and cannot overflow.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // where the central directory must end: the next end record
};

// The end of central directory record: the last one whose comment reaches
// exactly to the end of the archive, or else the last that fits at all.
std::expected<std::uint64_t, std::string> find_end_record(const ByteSource& source, std::vector<std::uint8_t>& tail) {
  const std::uint64_t size = source.size();
  if (size < end_size) return fail("no end of central directory record found");
  // A comment has at most 65535 bytes, so the record cannot start more than 65557 bytes before the
  // end of the archive.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, end_size + max_comment);
  tail.resize(static_cast<std::size_t>(tail_size));
  if (auto ok = read_exact_at(source, size - tail_size, tail); !ok) return std::unexpected(std::move(ok.error()));
  std::optional<std::size_t> fitting;
  // Scans backwards from the last place where 22 bytes still fit; `at-- > 0` lets the unsigned
  // index reach 0 without wrapping.
  for (std::size_t at = tail.size() - end_size + 1; at-- > 0;) {
    if (u32(&tail[at]) != end_signature) continue;
    const std::size_t comment = u16(&tail[at + 20]);
    if (at + end_size + comment == tail.size()) return size - tail_size + at;
    // Bytes after the comment are tolerated as a second choice. The scan runs backwards, so the
    // first such hit is the last in the archive; it is kept while the search for an exact match
    // goes on. A comment that would run past the end rules the candidate out.
    if (at + end_size + comment < tail.size() && !fitting) fitting = at;
  }
  if (fitting) return size - tail_size + *fitting;
  return fail("no end of central directory record found");
}

std::expected<Directory, std::string> read_directory(const ByteSource& source) {
  std::vector<std::uint8_t> tail;
  auto end_at = find_end_record(source, tail);
  if (!end_at) return std::unexpected(std::move(end_at.error()));
  std::array<std::uint8_t, end_size> end{};
  if (auto ok = read_exact_at(source, *end_at, end); !ok) return std::unexpected(std::move(ok.error()));
  if (u16(&end[4]) != 0 || u16(&end[6]) != 0) {
    return fail("multi-disk archives are not supported");
  }
  Directory directory{u16(&end[10]), u32(&end[12]), u32(&end[16]), *end_at};
  // The count of entries on this disk must equal the total count; a difference means that other
  // disks hold the rest.
  if (u16(&end[8]) != u16(&end[10])) return fail("multi-disk archives are not supported");

  // Zip64: the locator sits right before the end record.
  if (*end_at >= zip64_locator_size) {
    std::array<std::uint8_t, zip64_locator_size> locator{};
    if (auto ok = read_exact_at(source, *end_at - zip64_locator_size, locator); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    if (u32(&locator[0]) == zip64_locator_signature) {
      if (u32(&locator[4]) != 0 || u32(&locator[16]) > 1) return fail("multi-disk archives are not supported");
      const std::uint64_t record_at = u64(&locator[8]);
      // The record needs 56 bytes before the locator. With the end record at 1000 the locator is
      // at 980, so record_at may be at most 924. The first test keeps the subtraction in the
      // second from wrapping.
      if (record_at > *end_at - zip64_locator_size || *end_at - zip64_locator_size - record_at < zip64_end_size) {
        return fail("invalid Zip64 end of central directory locator");
      }
      std::array<std::uint8_t, zip64_end_size> record{};
      if (auto ok = read_exact_at(source, record_at, record); !ok) return std::unexpected(std::move(ok.error()));
      if (u32(&record[0]) != zip64_end_signature) return fail("invalid Zip64 end of central directory record");
      if (u32(&record[16]) != 0 || u32(&record[20]) != 0 || u64(&record[24]) != u64(&record[32])) {
        return fail("multi-disk archives are not supported");
      }
      // Once there is a locator, the Zip64 values replace all the 32-bit ones, marked or not, and
      // the directory has to fit before the Zip64 record instead of the end record.
      directory = Directory{u64(&record[32]), u64(&record[40]), u64(&record[48]), record_at};
    }
  }
  // Written as a subtraction because offset + size could overflow with declared 64-bit values.
  if (directory.offset > directory.end || directory.size > directory.end - directory.offset) {
    return fail("central directory lies outside the archive");
  }
  // Every entry takes at least its fixed part.
  if (directory.entries > directory.size / central_size) {
    return fail("central directory is too small for its entry count");
  }
  return directory;
}

// Replaces the 32-bit fields marked as "in the Zip64 extra field".
std::expected<void, std::string> apply_zip64_extra(ZipEntry& entry, std::span<const std::uint8_t> extra,
                                                    bool wants_usize, bool wants_csize, bool wants_offset,
                                                    bool wants_disk, std::uint32_t& disk) {
  std::size_t at = 0;
  // Extra data is a chain of blocks, each a 2-byte id, a 2-byte length and that many bytes. A
  // block that claims more than is left ends the walk without an error of its own.
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = u16(&extra[at]);
    const std::size_t length = u16(&extra[at + 2]);
    if (at + 4 + length > extra.size()) break;
    if (id == 0x0001) {
      std::size_t field = at + 4;
      const std::size_t field_end = at + 4 + length;
      // Takes the next 8 bytes of the block. Only values whose 32-bit field is marked are
      // expected, in the fixed order below: if just the offset is marked, it is the block's first
      // value, not its third.
      auto take64 = [&](std::uint64_t& out) -> bool {
        if (field + 8 > field_end) return false;
        out = u64(&extra[field]);
        field += 8;
        return true;
      };
      if (wants_usize && !take64(entry.uncompressed_size)) return fail("invalid Zip64 extra field");
      if (wants_csize && !take64(entry.compressed_size)) return fail("invalid Zip64 extra field");
      if (wants_offset && !take64(entry.local_header_offset)) return fail("invalid Zip64 extra field");
      if (wants_disk) {
        if (field + 4 > field_end) return fail("invalid Zip64 extra field");
        disk = u32(&extra[field]);
      }
      // The first Zip64 block decides; later ones are not looked at.
      return {};
    }
    at += 4 + length;
  }
  // A marker without a Zip64 block is an error, otherwise 0xFFFFFFFF would be taken for a real
  // size or offset.
  if (wants_usize || wants_csize || wants_offset || wants_disk) return fail("missing Zip64 extra field");
  return {};
}

// The Info-ZIP Unicode path field (0x7075): the UTF-8 name, when it belongs
// to the name in the header (its CRC-32 matches).
std::optional<std::string> unicode_path(std::span<const std::uint8_t> extra, std::span<const std::uint8_t> raw_name) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = u16(&extra[at]);
    const std::size_t length = u16(&extra[at + 2]);
    if (at + 4 + length > extra.size()) break;
    // The block holds a version byte, the CRC-32 of the header name at +5 and the UTF-8 name from
    // +9 on. The first two take 5 bytes, so a length of 12 leaves a 7-byte name.
    if (id == 0x7075 && length >= 5 && extra[at + 4] == 1) {
      const std::uint32_t name_crc = u32(&extra[at + 5]);
      // A mismatch means that the header name was changed without this field; the walk goes on and
      // the caller falls back to the header name.
      if (name_crc == crc32_z(0, raw_name.data(), raw_name.size())) {
        return std::string(reinterpret_cast<const char*>(&extra[at + 9]), length - 5);
      }
    }
    at += 4 + length;
  }
  return std::nullopt;
}

// Expects `reader` at the start of a central record and leaves it at the next one, so the entries
// must be read in order. `scratch` is reused between calls to save allocations.
std::expected<ZipEntry, std::string> read_central_entry(RangeReader& reader, std::vector<std::uint8_t>& scratch) {
  std::array<std::uint8_t, central_size> fixed{};
  if (auto ok = reader.read_exact(fixed); !ok) return fail("central directory is cut short");
  if (u32(&fixed[0]) != central_signature) return fail("invalid central directory entry");
  ZipEntry entry;
  entry.version_made_by = u16(&fixed[4]);
  entry.flags = u16(&fixed[8]);
  entry.method = u16(&fixed[10]);
  entry.crc32 = u32(&fixed[16]);
  entry.compressed_size = u32(&fixed[20]);
  entry.uncompressed_size = u32(&fixed[24]);
  const std::size_t name_length = u16(&fixed[28]);
  const std::size_t extra_length = u16(&fixed[30]);
  const std::size_t comment_length = u16(&fixed[32]);
  std::uint32_t disk = u16(&fixed[34]);
  entry.external_attributes = u32(&fixed[38]);
  entry.local_header_offset = u32(&fixed[42]);

  // Both lengths are 16-bit, so this is at most 131070 bytes. The spans below point into `scratch`
  // and hold until its next resize.
  scratch.resize(name_length + extra_length);
  if (auto ok = reader.read_exact(scratch); !ok) return fail("central directory is cut short");
  if (auto ok = reader.skip(comment_length); !ok) return fail("central directory is cut short");
  const std::span<const std::uint8_t> raw_name(scratch.data(), name_length);
  const std::span<const std::uint8_t> extra(scratch.data() + name_length, extra_length);

  // The markers are compared before the call, while the fields still hold their 32-bit values; the
  // call then overwrites the marked ones.
  if (auto ok = apply_zip64_extra(entry, extra, entry.uncompressed_size == 0xFFFFFFFF,
                                  entry.compressed_size == 0xFFFFFFFF, entry.local_header_offset == 0xFFFFFFFF,
                                  disk == 0xFFFF, disk);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Checked only now, because a disk number of 0xFFFF may have been replaced from the Zip64 field.
  if (disk != 0) return fail("multi-disk archives are not supported");

  const std::string_view name_bytes(reinterpret_cast<const char*>(raw_name.data()), raw_name.size());
  // The UTF-8 flag comes first, then a matching Unicode path field, then a guess from the bytes
  // themselves.
  if ((entry.flags & 0x0800) != 0) {
    entry.name = std::string(name_bytes);
  } else if (auto unicode = unicode_path(extra, raw_name)) {
    entry.name = std::move(*unicode);
  } else if (base::is_well_formed_utf8(name_bytes)) {
    // Info-ZIP's zip on Linux stores UTF-8 names without the flag; code
    // page 437 names with letters above 127 are almost never valid UTF-8.
    entry.name = std::string(name_bytes);
  } else {
    entry.name = cp437_to_utf8(name_bytes);
  }
  return entry;
}

// Reads the entry's bytes through its method, checking the declared size
// and CRC-32 at the end.
class CheckedEntryReader final : public EntryReader {
 public:
  // Copies size and CRC out of `entry`, so the reader does not depend on the archive object
  // staying alive.
  CheckedEntryReader(std::unique_ptr<Decoder> decoder, const ZipEntry& entry)
      : decoder_(std::move(decoder)), expected_size_(entry.uncompressed_size), expected_crc_(entry.crc32) {}

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    // After a verified end the decoder is not called again. An empty `out` also gives 0, which
    // then says nothing about the end.
    if (ended_ || out.empty()) return 0;
    // Cannot wrap: each chunk below is cut to what is left, so produced_ stays within
    // expected_size_.
    const std::uint64_t left = expected_size_ - produced_;
    if (left == 0) {
      // Everything declared has come: the stream must end here.
      std::uint8_t probe = 0;
      // One more byte is requested to tell a stream that ends here from one that goes on. The CRC
      // is compared only after that, so a caller that stops at the declared size without reading
      // on to the 0 gets no check. An entry of size 0 comes here on its first read, with crc_
      // still 0, the CRC-32 of no bytes.
      auto more = decoder_->read(std::span(&probe, 1));
      if (!more) return std::unexpected(std::move(more.error()));
      if (*more != 0) return fail("entry holds more data than its declared size");
      if (crc_ != expected_crc_) return fail(fmt::format("CRC-32 mismatch: expected {:08x}, got {:08x}", expected_crc_, crc_));
      ended_ = true;
      return 0;
    }
    // With 10 declared bytes and an 8-byte `out`, the reads give 8, then 2, then go to the check
    // above.
    const auto chunk = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left)));
    auto got = decoder_->read(chunk);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) {
      return fail(fmt::format("entry ends after {} of its declared {} bytes", produced_, expected_size_));
    }
    // crc32_z continues from the previous value, so the result does not depend on how the reads
    // were split.
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, chunk.data(), *got));
    produced_ += *got;
    return *got;
  }

 private:
  std::unique_ptr<Decoder> decoder_;
  std::uint64_t expected_size_;
  std::uint32_t expected_crc_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
};

// Where the entry's data starts, after its local header, checked to lie
// with all its compressed bytes inside the archive.
std::expected<std::uint64_t, std::string> local_data_start(const ByteSource& source, const ZipEntry& entry) {
  const std::uint64_t size = source.size();
  // The offset is compared first so that the subtraction cannot wrap.
  if (entry.local_header_offset > size || size - entry.local_header_offset < local_size) {
    return fail("local file header lies outside the archive");
  }
  std::array<std::uint8_t, local_size> local{};
  if (auto ok = read_exact_at(source, entry.local_header_offset, local); !ok) return std::unexpected(std::move(ok.error()));
  if (u32(&local[0]) != local_signature) return fail("invalid local file header");
  // The name and extra lengths come from the local header, since its extra field may differ from
  // the central one. A header at 100 with a 5-byte name and 20 extra bytes puts the data at 155.
  const std::uint64_t data_at = entry.local_header_offset + local_size + u16(&local[26]) + u16(&local[28]);
  // The compressed size is the central directory's; the local header's own sizes are not read.
  if (data_at > size || entry.compressed_size > size - data_at) {
    return fail("entry data extends past the end of the archive");
  }
  return data_at;
}

// Each entry's local record, from its header to the end of its data, must
// lie apart from every other's. Entries that share one compressed stream
// are how a small archive unpacks to far more than its size while each
// entry declares an honest size. Entries whose local header is unusable
// are left to fail when they are opened.
std::expected<void, std::string> check_entries_apart(const std::vector<ZipEntry>& entries,
                                                     const std::vector<std::expected<std::uint64_t, std::string>>& data) {
  struct Record {
    std::uint64_t begin;
    std::uint64_t end;
    std::size_t index;
  };
  std::vector<Record> records;
  records.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The end cannot overflow: local_data_start has already found the data to lie inside the
    // archive.
    if (data[i]) records.push_back({entries[i].local_header_offset, *data[i] + entries[i].compressed_size, i});
  }
  std::ranges::sort(records, {}, &Record::begin);
  // Sorted by start, neighbours are enough: if each record ends by the start of the next, no two
  // can overlap. Records may touch, so 0-50 and 50-90 pass while 0-50 and 49-90 fail.
  for (std::size_t k = 1; k < records.size(); ++k) {
    if (records[k].begin < records[k - 1].end) {
      // Sorting by offset loses the directory order, so the lower index is put first for the
      // message.
      const auto [first, second] = std::minmax(records[k - 1].index, records[k].index);
      return fail(fmt::format("the data of entries {} and {} overlap", first, second));
    }
  }
  return {};
}

}  // namespace

bool ZipEntry::is_symlink() const {
  constexpr unsigned unix_host = 3;
  constexpr std::uint32_t type_mask = 0170000, symlink_type = 0120000;
  // The high byte of version_made_by names the host system, and only for Unix do the upper 16 bits
  // of the attributes hold the file mode. 0x031E gives host 3; a mode of 0120777 masks to 0120000,
  // a link, while 0100644 masks to 0100000, a regular file.
  return (version_made_by >> 8) == unix_host && ((external_attributes >> 16) & type_mask) == symlink_type;
}

std::expected<ZipArchive, std::string> ZipArchive::open(std::shared_ptr<const ByteSource> source) {
  auto directory = read_directory(*source);
  if (!directory) return std::unexpected(std::move(directory.error()));
  RangeReader reader(source, directory->offset, directory->offset + directory->size);
  std::vector<ZipEntry> entries;
  // Reserves at most 65536 places up front; a longer list grows as its entries are really read.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(directory->entries, 1 << 16)));
  std::vector<std::uint8_t> scratch;
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    auto entry = read_central_entry(reader, scratch);
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  std::vector<DataStart> data;
  data.reserve(entries.size());
  // One result per entry, errors included, keeps `data` and `entries` in step, so the same index
  // serves both in open_entry.
  for (const ZipEntry& entry : entries) data.push_back(local_data_start(*source, entry));
  if (auto apart = check_entries_apart(entries, data); !apart) return std::unexpected(std::move(apart.error()));
  return ZipArchive(std::move(source), std::move(entries), std::move(data));
}

std::expected<std::unique_ptr<EntryReader>, std::string> ZipArchive::open_entry(std::size_t index) const {
  // An index out of range throws std::out_of_range from at() instead of returning an error.
  const ZipEntry& entry = entries_.at(index);
  if (entry.is_encrypted()) return fail("encrypted entries are not supported");
  const DataStart& start = data_.at(index);
  if (!start) return fail(start.error());
  const std::uint64_t data_at = *start;
  // The range ends with the entry's compressed bytes, so a damaged stream cannot make the decoder
  // read on into the next record.
  auto input = std::make_unique<RangeReader>(source_, data_at, data_at + entry.compressed_size);

  std::expected<std::unique_ptr<Decoder>, std::string> decoder;
  switch (static_cast<Method>(entry.method)) {
    case Method::stored:
      // Stored data is its own content, so the two declared sizes must agree.
      if (entry.compressed_size != entry.uncompressed_size) return fail("stored entry sizes differ");
      decoder = stored_decoder(std::move(input));
      break;
    case Method::deflate: decoder = deflate_decoder(std::move(input)); break;
    case Method::deflate64: decoder = deflate64_decoder(std::move(input)); break;
    case Method::bzip2: decoder = bzip2_decoder(std::move(input)); break;
    case Method::lzma:
      // A ZIP LZMA stream may lack an end marker, so the decoder is given the uncompressed size;
      // flag bit 1 says whether the marker is present.
      decoder = lzma_decoder(std::move(input), entry.uncompressed_size, (entry.flags & 0x0002) != 0);
      break;
    case Method::zstd:
    case Method::zstd_deprecated: decoder = zstd_decoder(std::move(input)); break;
    case Method::xz: decoder = xz_decoder(std::move(input)); break;
    default: return fail(fmt::format("compression method {} is not supported", entry.method));
  }
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  return std::make_unique<CheckedEntryReader>(std::move(*decoder), entry);
}

}  // namespace tavro::zip
