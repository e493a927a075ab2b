#include "platform/elf_needed.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace tavro::platform {
namespace {

constexpr std::size_t kMaxElfBytes = 512u << 20;

template <typename T>
std::optional<T> read_at(const std::vector<char>& bytes, std::uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The file offset of a virtual address, through the loadable segments.
std::optional<std::uint64_t> file_offset(const std::vector<Elf64_Phdr>& segments, std::uint64_t address) {
  for (const Elf64_Phdr& p : segments)
    if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
      return p.p_offset + (address - p.p_vaddr);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> elf_needed_libraries(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size < sizeof(Elf64_Ehdr) || size > kMaxElfBytes) return {};
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto header = read_at<Elf64_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_ident[EI_DATA] != ELFDATA2LSB || header->e_phentsize != sizeof(Elf64_Phdr))
    return {};

  std::vector<Elf64_Phdr> segments;
  std::optional<Elf64_Phdr> dynamic;
  for (std::uint16_t i = 0; i < header->e_phnum; ++i) {
    auto p = read_at<Elf64_Phdr>(bytes, header->e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr));
    if (!p) return {};
    segments.push_back(*p);
    if (p->p_type == PT_DYNAMIC) dynamic = p;
  }
  if (!dynamic) return {};

  std::vector<std::uint64_t> needed_offsets;
  std::optional<std::uint64_t> strtab;
  for (std::uint64_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
       at += sizeof(Elf64_Dyn)) {
    auto d = read_at<Elf64_Dyn>(bytes, at);
    if (!d || d->d_tag == DT_NULL) break;
    if (d->d_tag == DT_NEEDED) needed_offsets.push_back(d->d_un.d_val);
    if (d->d_tag == DT_STRTAB) strtab = file_offset(segments, d->d_un.d_ptr);
  }
  if (!strtab) return {};

  std::vector<std::string> names;
  for (std::uint64_t off : needed_offsets) {
    const std::uint64_t at = *strtab + off;
    if (at >= bytes.size()) return {};
    const char* start = bytes.data() + at;
    const void* nul = std::memchr(start, '\0', bytes.size() - at);
    if (nul == nullptr) return {};
    names.emplace_back(start, static_cast<const char*>(nul));
  }
  return names;
}

}  // namespace tavro::platform
