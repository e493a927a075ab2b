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

namespace vantor {

enum class FileRefusal {
  cannot_open,  // missing, no permission, ...
  not_regular,  // a device, a pipe, a socket or a folder
  too_large,    // bigger than the bound (only when the caller refuses those)
  read_failed,  // the system reported an error while reading
};

// What to do with a file bigger than the bound.
enum class Oversize { refuse, read_start };

// Reads a regular file: the whole of it, or with Oversize::read_start only its
// first `max_bytes` bytes when it is bigger.
inline std::expected<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path,
                                                                 std::uint64_t max_bytes, Oversize oversize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(FileRefusal::cannot_open);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(FileRefusal::read_failed);
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileRefusal::not_regular);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes && oversize == Oversize::refuse) return std::unexpected(FileRefusal::too_large);

  std::string bytes(static_cast<std::size_t>(std::min(size, max_bytes)), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(FileRefusal::read_failed);
    if (n == 0) break;  // shrank since fstat
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace vantor
