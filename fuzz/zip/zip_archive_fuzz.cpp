// Feeds arbitrary bytes to the ZIP reader, as an archive, and to our
// inflater, as a raw deflate stream, and stops at the first broken promise:
// - opening the archive and reading every entry never crashes or reads out
//   of bounds (the sanitizers watch), and every error is one line;
// - an entry read to its end gave exactly its declared size and CRC-32;
// - a name the path rule lets through is relative, with no "." or ".." part
//   and no NUL;
// - our inflater in deflate mode agrees with zlib: where either accepts a
//   stream, both do, with the same bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zip/entry_path.h"
#include "zip/inflate.h"
#include "zip/range_reader.h"
#include "zip/zip_archive.h"

namespace {

using namespace tavro;

// Output read per input, so that one crafted bomb cannot stall the run.
constexpr std::size_t output_cap = 8 << 20;

[[noreturn]] void broken() { std::abort(); }

void check_one_line(const std::string& error) {
  if (error.empty() || error.find('\n') != std::string::npos) broken();
}

void check_path(const std::string& name) {
  const auto path = zip::enclosed_entry_path(name);
  if (!path) return;
  if (path->empty() || path->is_absolute()) broken();
  for (const auto& part : *path) {
    const std::string text = part.string();
    if (text.empty() || text == "." || text == ".." || text.find('\0') != std::string::npos ||
        text.find('/') != std::string::npos) {
      broken();
    }
  }
}

void read_archive(const std::shared_ptr<const zip::ByteSource>& source) {
  auto archive = zip::ZipArchive::open(source);
  if (!archive) return check_one_line(archive.error());
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::size_t budget = output_cap;
  for (std::size_t i = 0; i < archive->entries().size() && budget > 0; ++i) {
    const zip::ZipEntry& entry = archive->entries()[i];
    check_path(entry.name);
    auto reader = archive->open_entry(i);
    if (!reader) {
      check_one_line(reader.error());
      continue;
    }
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    for (;;) {
      if (budget == 0) break;
      auto got = (*reader)->read(std::span(chunk.data(), std::min(chunk.size(), budget)));
      if (!got) {
        check_one_line(got.error());
        break;
      }
      if (*got == 0) {
        if (size != entry.uncompressed_size || crc != entry.crc32) broken();
        break;
      }
      size += *got;
      budget -= *got;
      crc = static_cast<std::uint32_t>(crc32_z(crc, chunk.data(), *got));
    }
  }
}

// The whole stream through zlib; false when zlib refuses it or it is
// longer than the cap.
bool zlib_inflate(const std::uint8_t* data, std::size_t size, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK && out.size() <= output_cap) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return result == Z_STREAM_END && out.size() <= output_cap;
}

// The same through our inflater; false when it refuses the stream or the
// output passes the cap.
bool our_inflate(const std::shared_ptr<const zip::ByteSource>& source, std::string& out, bool& capped) {
  zip::Inflater inflater(zip::Inflater::Variant::deflate,
                         std::make_unique<zip::RangeReader>(source, 0, source->size()));
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    auto got = inflater.read(chunk);
    if (!got) {
      check_one_line(got.error());
      return false;
    }
    if (*got == 0) return true;
    out.append(reinterpret_cast<const char*>(chunk.data()), *got);
    if (out.size() > output_cap) {
      capped = true;
      return false;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto source = std::make_shared<zip::MemorySource>(std::vector<std::uint8_t>(data, data + size));
  read_archive(source);

  std::string ours, theirs;
  bool capped = false;
  const bool we_accept = our_inflate(source, ours, capped);
  const bool zlib_accepts = zlib_inflate(data, size, theirs);
  if (!capped && theirs.size() <= output_cap) {
    if (we_accept != zlib_accepts) broken();
    if (we_accept && ours != theirs) broken();
  }
  return 0;
}
