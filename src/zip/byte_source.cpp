/*
 * Reads bytes at a given offset from an open file or from a vector. Both sources cut a request
 * down to what lies before their end, so a short count is a normal result there. read_exact_at is
 * the layer that turns a short count into an error.
 */
#include "zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavro::zip {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::expected<std::shared_ptr<FileSource>, std::string> FileSource::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(errno_text(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // Opening a directory read-only succeeds, so it has to be turned away here. Pipes, devices and
    // the like get EINVAL.
    return std::unexpected(errno_text(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  }
  // The constructor is private, so make_shared cannot reach it. From here on the destructor closes
  // the descriptor.
  return std::shared_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(info.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

std::expected<std::size_t, std::string> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset >= size_) return 0;
  // The check above keeps the subtraction from wrapping. With a size of 100, an offset of 90 and
  // room for 64, 10 bytes are wanted.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
  std::size_t done = 0;
  while (done < wanted) {
    // pread may return less than asked, so the loop continues from where it stopped.
    const ssize_t got = ::pread(fd_, out.data() + done, wanted - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal arrived before anything was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (got == 0) break;  // the file shrank since it was opened
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::expected<std::size_t, std::string> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

std::expected<void, std::string> read_exact_at(const ByteSource& source, std::uint64_t offset,
                                               std::span<std::uint8_t> out) {
  auto got = source.read_at(offset, out);
  if (!got) return std::unexpected(std::move(got.error()));
  if (*got != out.size()) return std::unexpected(std::string("unexpected end of archive"));
  return {};
}

}  // namespace tavro::zip
