/*
 * Lays out an archive in two strings: local records with their payloads go to the output at once,
 * while the matching central records gather separately and are appended after the last entry. The
 * end records follow, since they need the final offset and size of the central directory.
 * Overrides in an entry replace the computed CRC, size or offset without any check, so the records
 * can contradict the payload. The entry helpers fill in payload and content consistently for the
 * stored and deflate methods.
 */
#include "zip/testing/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace tavro::zip_testing {
namespace {

// Writes the low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Higher bits of
// `v` are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

std::string build_zip(const std::vector<BuiltEntry>& entries, const BuildOptions& options) {
  std::string out;
  std::string central;
  for (const BuiltEntry& e : entries) {
    // Taken before anything is appended, so out.size() is exactly where this entry's local record
    // will begin.
    const std::uint64_t offset = e.local_offset.value_or(out.size());
    const std::uint32_t crc = e.crc32.value_or(
        static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(e.content.data()), e.content.size())));
    const std::uint64_t usize = e.uncompressed_size.value_or(e.content.size());
    // The compressed size has no override: it is the length of the payload as supplied.
    const std::uint64_t csize = e.payload.size();
    std::string zip64_local;
    std::string zip64_central;
    if (options.zip64) {
      // The extra field's length leaves out its own four bytes of id and length: 16 for two 64-bit
      // values here, 24 for three in the central record, which adds the offset.
      put16(zip64_local, 0x0001);
      put16(zip64_local, 16);
      put64(zip64_local, usize);
      put64(zip64_local, csize);
      put16(zip64_central, 0x0001);
      put16(zip64_central, 24);
      put64(zip64_central, usize);
      put64(zip64_central, csize);
      put64(zip64_central, offset);
    }
    // All ones in a 32-bit field sends a reader to the Zip64 extra field for the real value.
    const std::uint32_t small_usize = options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(usize);
    const std::uint32_t small_csize = options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(csize);
    const std::uint16_t needed = options.zip64 ? 45 : 20;

    if (!e.local_offset) {
      put32(out, 0x04034b50);
      put16(out, needed);
      put16(out, e.flags);
      put16(out, e.method);
      put16(out, 0);
      put16(out, 0x21);
      put32(out, crc);
      put32(out, small_csize);
      put32(out, small_usize);
      put16(out, static_cast<std::uint32_t>(e.name.size()));
      put16(out, static_cast<std::uint32_t>(zip64_local.size()));
      out += e.name;
      out += zip64_local;
      out += e.payload;
    }

    put32(central, 0x02014b50);
    put16(central, e.version_made_by);
    put16(central, needed);
    put16(central, e.flags);
    put16(central, e.method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    // The fixed part has the compressed size first, the Zip64 extra field the uncompressed size
    // first; the two orders must not be mixed up.
    put32(central, small_csize);
    put32(central, small_usize);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, static_cast<std::uint32_t>(zip64_central.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.external_attributes);
    put32(central, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    central += e.name;
    central += zip64_central;
  }
  const std::uint64_t central_at = out.size();
  out += central;
  if (options.zip64) {
    const std::uint64_t record_at = out.size();
    put32(out, 0x06064b50);
    // The record's size without its first 12 bytes (signature and this field): 56 - 12 = 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, central_at);
    put32(out, 0x07064b50);
    put32(out, 0);
    // The locator points back to the Zip64 record, hence record_at is saved before that record is
    // written.
    put64(out, record_at);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
  put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central_at));
  put16(out, static_cast<std::uint32_t>(options.comment.size()));
  out += options.comment;
  return out;
}

std::uint64_t local_header_size(const BuiltEntry& e) { return 30 + e.name.size(); }

BuiltEntry stored_entry(std::string name, std::string content) {
  BuiltEntry e;
  e.name = std::move(name);
  // The payload is copied before `content` is moved from; the other order would store an empty
  // payload.
  e.payload = content;
  e.content = std::move(content);
  return e;
}

std::string raw_deflate(std::string_view data, int level, int strategy) {
  z_stream z{};
  // Negative window bits make zlib write a raw stream without header or checksum, as ZIP's deflate
  // method expects; 15 gives a 32 KiB window.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2 failed");
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
  // complete the stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // The state is freed before the status check, so the throw below does not leak it.
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

BuiltEntry deflated_entry(std::string name, std::string content) {
  BuiltEntry e;
  e.name = std::move(name);
  e.method = 8;
  e.payload = raw_deflate(content);
  e.content = std::move(content);
  return e;
}

}  // namespace tavro::zip_testing
