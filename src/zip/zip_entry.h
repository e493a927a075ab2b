// One entry of a ZIP archive as its central directory describes it.
#pragma once

#include <cstdint>
#include <string>

namespace tavro::zip {

// The compression methods this reader knows by number (APPNOTE 4.4.5).
enum class Method : std::uint16_t {
  stored = 0,
  deflate = 8,
  deflate64 = 9,
  bzip2 = 12,
  lzma = 14,
  zstd_deprecated = 20,  // the number used for zstd before 93 was assigned
  zstd = 93,
  xz = 95,
};

struct ZipEntry {
  // The name as UTF-8: as it stands when the archive says it is UTF-8 (flag
  // bit 11); else the Info-ZIP Unicode path field when it matches the name;
  // else as it stands when it is valid UTF-8, and read as code page 437
  // when it is not. Not checked for safety; see zip/entry_path.h.
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t version_made_by = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t external_attributes = 0;

  bool is_encrypted() const { return (flags & 0x0001) != 0 || (flags & 0x0040) != 0; }
  // A name that ends with a folder separator ('/' or, from Windows tools, '\').
  bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  // Made on a Unix system (the high byte of "version made by") with the file
  // type bits of a symbolic link in the upper half of the external attributes.
  bool is_symlink() const;
};

}  // namespace tavro::zip
