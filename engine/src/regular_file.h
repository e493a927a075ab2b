#pragma once
// Reading a file the engine is pointed at (a model manifest, an audio file).
// Paths come from the program's configuration and requests, so a path may
// name a device, a named pipe or a folder: reading /dev/zero never ends and
// opening a pipe without a writer never returns. Only regular files are read,
// and never more than a bound the caller gives.
//
// Guaranteed: the file is opened without waiting (O_NONBLOCK, so a named pipe
// is refused instead of blocking the open) and judged on the open descriptor,
// so a path swapped after the check cannot slip another kind of file in; at
// most `max_bytes` bytes are read.
// Not guaranteed: a file that grows or shrinks while it is read is read as far
// as it goes (never past the bound).
// Thread rule: any thread; nothing is shared.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace vantor {

enum class FileRefusal {
  cannot_open,  // missing, no permission, ...
  not_regular,  // a device, a pipe, a socket or a folder
  too_large,    // bigger than the bound (only when the caller refuses those)
  read_failed,  // the system reported an error while reading
};

// An open regular file, read at positions the caller chooses; closed with
// the object.
class RegularFile {
 public:
  RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  RegularFile& operator=(RegularFile&& other) noexcept {
    if (this != &other) {
      close_fd();
      fd_ = std::exchange(other.fd_, -1);
      size_ = other.size_;
    }
    return *this;
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile() { close_fd(); }

  static std::expected<RegularFile, FileRefusal> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(FileRefusal::cannot_open);
    RegularFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(FileRefusal::read_failed);
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileRefusal::not_regular);
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
  }

  // The size when the file was opened.
  std::uint64_t size() const { return size_; }

  // Another descriptor of the file this one opened, for another owner: it
  // reads that file even once its path names another or none (reads at
  // positions share no offset, so both may read at once).
  std::expected<RegularFile, FileRefusal> another() const {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(FileRefusal::cannot_open);
    RegularFile file(fd);
    file.size_ = size_;
    return file;
  }

  // Reads up to `count` bytes from `offset` into `out`; fewer only where the
  // file ends. Returns the bytes read.
  std::expected<std::size_t, FileRefusal> read_at(std::uint64_t offset, void* out, std::size_t count) const {
    std::size_t have = 0;
    auto* bytes = static_cast<char*>(out);
    while (have < count) {
      const ssize_t n = ::pread(fd_, bytes + have, count - have, static_cast<off_t>(offset + have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(FileRefusal::read_failed);
      if (n == 0) break;  // shrank since it was opened
      have += static_cast<std::size_t>(n);
    }
    return have;
  }

 private:
  explicit RegularFile(int fd) : fd_(fd) {}
  void close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// What to do with a file bigger than the bound.
enum class Oversize { refuse, read_start };

// Reads a regular file: the whole of it, or with Oversize::read_start only its
// first `max_bytes` bytes when it is bigger.
inline std::expected<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path,
                                                                 std::uint64_t max_bytes, Oversize oversize) {
  auto file = RegularFile::open(path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > max_bytes && oversize == Oversize::refuse) return std::unexpected(FileRefusal::too_large);
  std::string bytes(static_cast<std::size_t>(std::min(file->size(), max_bytes)), '\0');
  auto have = file->read_at(0, bytes.data(), bytes.size());
  if (!have) return std::unexpected(have.error());
  bytes.resize(*have);
  return bytes;
}

}  // namespace vantor
