/*
 * Lists the libraries a 64-bit little-endian ELF file asks for, without loading it. The ELF header
 * leads to the program headers, these to the dynamic segment, and its entries to offsets in the
 * string table, where the names are read. An unreadable header or name gives an empty list, which
 * a caller cannot tell from a library that needs nothing.
 */
#include "platform/elf_needed.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace tavro::platform {
namespace {

// The file read a piece at a time where its headers point: the libraries it
// looks into are tens of megabytes, of which only a few kilobytes are headers
// and names, and a whole copy on a worker thread was kept by the allocator
// long after it was freed.
class ElfFile {
 public:
  explicit ElfFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st{};
    // Anything but a regular file keeps size 0, so the bounds checks refuse its reads before pread
    // is reached.
    if (fd_ && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
  }

  template <typename T>
  std::optional<T> read_at(std::uint64_t offset) const {
    // The first test keeps the subtraction from wrapping. With size 120 and offset 100, 20 bytes
    // remain, too few for a 64-byte header.
    if (offset > size_ || size_ - offset < sizeof(T)) return std::nullopt;
    T value;
    if (!read_exactly(&value, sizeof value, offset)) return std::nullopt;
    return value;
  }

  // The NUL-ended text at `offset`; none when the file ends first.
  std::optional<std::string> text_at(std::uint64_t offset) const {
    std::string text;
    std::array<char, 256> chunk;
    // A name may span chunks: one of 300 characters takes 256 from the first and the rest from the
    // second. An offset at or past the end skips the loop and gives none.
    while (offset < size_) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size_ - offset));
      if (!read_exactly(chunk.data(), want, offset)) return std::nullopt;
      if (const void* nul = std::memchr(chunk.data(), '\0', want)) {
        text.append(chunk.data(), static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.data()));
        return text;
      }
      text.append(chunk.data(), want);
      offset += want;
    }
    return std::nullopt;
  }

 private:
  bool read_exactly(void* into, std::size_t count, std::uint64_t offset) const {
    auto* at = static_cast<char*>(into);
    while (count > 0) {
      const ssize_t n = ::pread(fd_.get(), at, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size taken at opening, so it counts as failure like
      // an error.
      if (n <= 0) return false;
      at += n;
      count -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

// The file offset of a virtual address, through the loadable segments.
std::optional<std::uint64_t> file_offset(const std::vector<Elf64_Phdr>& segments, std::uint64_t address) {
  // The bound is p_filesz, since memory past it is zero-filled and has no bytes in the file. A
  // segment at address 0x2000 and offset 0x1000 maps 0x2010 to 0x1010.
  for (const Elf64_Phdr& p : segments)
    if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
      return p.p_offset + (address - p.p_vaddr);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> elf_needed_libraries(const std::filesystem::path& file) {
  const ElfFile elf(file);
  const auto header = elf.read_at<Elf64_Ehdr>(0);
  // The structures are copied straight from the file, so class, byte order and entry size must
  // match Elf64 as declared here.
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_ident[EI_DATA] != ELFDATA2LSB || header->e_phentsize != sizeof(Elf64_Phdr))
    return {};

  std::vector<Elf64_Phdr> segments;
  std::optional<Elf64_Phdr> dynamic;
  for (std::uint16_t i = 0; i < header->e_phnum; ++i) {
    auto p = elf.read_at<Elf64_Phdr>(header->e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr));
    if (!p) return {};
    segments.push_back(*p);
    if (p->p_type == PT_DYNAMIC) dynamic = p;
  }
  if (!dynamic) return {};

  // Offsets are collected first because the string table's entry may come after the names that
  // refer to it.
  std::vector<std::uint64_t> needed_offsets;
  std::optional<std::uint64_t> strtab;
  for (std::uint64_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
       at += sizeof(Elf64_Dyn)) {
    auto d = elf.read_at<Elf64_Dyn>(at);
    if (!d || d->d_tag == DT_NULL) break;
    if (d->d_tag == DT_NEEDED) needed_offsets.push_back(d->d_un.d_val);
    // DT_STRTAB holds a virtual address, unlike the DT_NEEDED values, which are offsets into that
    // table.
    if (d->d_tag == DT_STRTAB) strtab = file_offset(segments, d->d_un.d_ptr);
  }
  if (!strtab) return {};

  std::vector<std::string> names;
  for (std::uint64_t off : needed_offsets) {
    // Without this check a huge offset could wrap round to a small position and give unrelated
    // text as a name.
    if (off > std::numeric_limits<std::uint64_t>::max() - *strtab) return {};
    auto name = elf.text_at(*strtab + off);
    if (!name) return {};
    names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace tavro::platform
