/*
 * Opens, fills and renames the file of one incoming transfer; the object's state is a descriptor,
 * two paths and a flag. create() and finish() share one name search, first_free_name, and differ
 * in the attempt they pass it: an exclusive open, or a move that refuses to replace. The order of
 * use is write, sync, finish, because finish() closes the descriptor without syncing it. The
 * destructor unlinks the temporary file unless finish() has succeeded.
 */
#include "mobile_file_receive/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/os_error.h"
#include "mobile_file_receive/file_names.h"

namespace tavro::mobile_file_receive {
namespace {

// The numbered names tried before giving up on a taken name.
constexpr unsigned kMostNumberedNames = 10000;

// Tries `attempt` with `name_of(final_name)`, then with the same of each
// numbered name after it, until it gives anything but EEXIST: the name that
// was taken, or the errno.
template <class NameOf, class Attempt>
std::expected<std::string, int> first_free_name(const std::string& final_name, NameOf name_of, Attempt attempt) {
  // n = 0 stands for the plain name, so up to 10001 names are tried before EEXIST is returned.
  for (unsigned n = 0; n <= kMostNumberedNames; ++n) {
    std::string name = name_of(n == 0 ? final_name : numbered_file_name(final_name, n));
    const int error = attempt(name);
    if (error == 0) return name;
    // Only a taken name justifies another try; an error such as a missing folder ends the search
    // at once.
    if (error != EEXIST) return std::unexpected(error);
  }
  return std::unexpected(EEXIST);
}

// Moves `from` to `to` unless `to` exists: 0, or the errno.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // EEXIST returns here, which sends first_free_name on to its next number.
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system has no RENAME_NOREPLACE: a hard link fails on an
  // existing name the same way.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // Until this call both names refer to the same file, so the data has a name throughout the move.
  unlink(from.c_str());
  return 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  // A NUL is refused because c_str() would end there, and the system would see a shorter name than
  // the one checked.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& folder) {
  struct statvfs info{};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts units of f_frsize: 1000 units of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::expected<PartFile, std::string> PartFile::create(const std::filesystem::path& folder,
                                                     const std::string& final_name) {
  if (!is_plain_file_name(final_name)) return std::unexpected(base::os_error_text(EINVAL));
  int fd = -1;
  const auto name = first_free_name(
      final_name, [](const std::string& name) { return temporary_file_name(name); },
      [&](const std::string& name) {
        // fd is captured by reference, so the descriptor of the attempt that succeeds outlives the
        // search.
        fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd < 0 ? errno : 0;
      });
  if (!name) return std::unexpected(base::os_error_text(name.error()));
  return PartFile(fd, folder, folder / *name);
}

// The source keeps no descriptor and counts as finished, so its destructor neither closes nor
// unlinks what the new object owns.
PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)),
      temporary_path_(std::move(other.temporary_path_)),
      finished_(std::exchange(other.finished_, true)) {}

PartFile::~PartFile() {
  close_file();
  if (!finished_ && !temporary_path_.empty()) unlink(temporary_path_.c_str());
}

void PartFile::close_file() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::expected<void, std::string> PartFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // One call may take fewer bytes than offered: if 3 of 10 go out, the next round offers the
    // other 7.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::last_os_error_text());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> PartFile::sync() {
  if (fsync(fd_) != 0) return std::unexpected(base::last_os_error_text());
  return {};
}

std::expected<std::filesystem::path, std::string> PartFile::finish(const std::string& final_name) {
  if (!is_plain_file_name(final_name)) return std::unexpected(base::os_error_text(EINVAL));
  close_file();
  const auto name = first_free_name(
      final_name, [](const std::string& name) { return name; },
      [&](const std::string& name) { return rename_without_replacing(temporary_path_, folder_ / name); });
  if (!name) return std::unexpected(base::os_error_text(name.error()));
  // Set only after a successful move; after a failed one the destructor still removes the
  // temporary file.
  finished_ = true;
  return folder_ / *name;
}

}  // namespace tavro::mobile_file_receive
