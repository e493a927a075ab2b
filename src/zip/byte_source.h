// Where a ZIP archive's bytes come from: a file read by position, or bytes in
// memory (the fuzzer's input, tests' hand-made archives).
//
// Guaranteed: read_at never reads outside [0, size()); it returns fewer bytes
// than asked only at the end of the source. Errors are one line of text.
// Thread rule: read_at may be called from several threads at once (pread on
// one descriptor; memory is read only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavro::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to out.size() bytes from `offset`; the count read (0 at or past
  // the end).
  virtual std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// A file opened for reading; its size is taken once, at opening.
class FileSource final : public ByteSource {
 public:
  // Error: the system's text ("No such file or directory").
  static std::expected<std::shared_ptr<FileSource>, std::string> open(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads exactly out.size() bytes from `offset`; a source that ends before
// gives "unexpected end of archive".
std::expected<void, std::string> read_exact_at(const ByteSource& source, std::uint64_t offset,
                                               std::span<std::uint8_t> out);

}  // namespace tavro::zip
