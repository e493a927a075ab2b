/*
 * Opens, creates and removes files below one held folder handle, judging a path by where the
 * kernel ends up and not by its text alone. A caller's path first passes relative(), which turns
 * it into a path from the root or refuses it, and then resolve(), which walks it by openat2 or by
 * a checked handle. Creating a file or removing a name goes through open_entry(): the parent is
 * resolved, and the last name is used in it without following a link there. ConfinedRoot::open()
 * fills the handle, both spellings of the root and the resolution that these steps read.
 */
#include "platform/confined_fs/confined_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tavro::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kResolveBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;

std::error_code last_error() { return {errno, std::generic_category()}; }
std::error_code error_of(int number) { return {number, std::generic_category()}; }

long openat2_beneath(int folder, const char* path, int flags) {
  open_how how{};
  how.flags = static_cast<__u64>(flags);
  how.resolve = kResolveBeneath;
  return ::syscall(SYS_openat2, folder, path, &how, sizeof how);
}

// The kernel answers EAGAIN when a rename raced the walk; the walk is then
// simply tried again.
int open_beneath(int folder, const fs::path& relative, int flags) {
  // EAGAIN is retried for attempts 0 to 63, so a tree that is renamed without end fails on try 65
  // instead of holding the caller. EINTR has no such limit.
  for (int attempt = 0;; ++attempt) {
    const long fd = openat2_beneath(folder, relative.c_str(), flags);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EINTR || (errno == EAGAIN && attempt < 64)) continue;
    return -1;
  }
}

int retrying_openat(int folder, const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(folder, path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Compares whole parts, not characters: /a/rooted is not below /a/root, because the last parts
// differ. The root itself counts as below, since all its parts match.
bool lies_below(const fs::path& inner, const fs::path& root) {
  auto at = inner.begin();
  for (const auto& part : root) {
    if (at == inner.end() || *at != part) return false;
    ++at;
  }
  return true;
}

// lexically_normal() keeps a final slash, so "sub/" would have an empty last part and spoil
// filename() and the compare by parts; its parent path is "sub". A bare "/" has no relative part
// and stays as it is.
fs::path without_trailing_slash(fs::path path) {
  path = path.lexically_normal();
  if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

// F_SETFL replaces the status flags as a whole, so they are read first and written back less
// O_NONBLOCK; a bare 0 would also drop O_APPEND.
std::expected<void, std::error_code> clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> require_regular_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(make_error_code(ConfinedError::not_regular_file));
  return {};
}

// `name` in `folder` and everything below it. Folders are opened with
// O_NOFOLLOW, so a folder swapped for a link while the walk runs is removed
// as the link it has become.
std::expected<void, std::error_code> remove_tree(int folder, const std::string& name) {
  // Unlinking first takes files and links alike without looking at their type. Linux answers
  // EISDIR for a folder, and only then is it opened and emptied.
  if (::unlinkat(folder, name.c_str(), 0) == 0) return {};
  if (errno != EISDIR) return std::unexpected(last_error());
  const int fd = retrying_openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(folder, name.c_str(), 0) == 0) return {};
    return std::unexpected(last_error());
  }
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const std::error_code error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  // All names are gathered before the first removal, so that the removals do not disturb the walk
  // of readdir().
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  for (const auto& child : names) {
    auto removed = remove_tree(::dirfd(listing), child);
    // A child that another process removed first is gone all the same.
    if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
      ::closedir(listing);
      return removed;
    }
  }
  ::closedir(listing);
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace

bool kernel_resolves_beneath() {
  // Probed once per process and kept. A failure other than ENOSYS or EPERM, such as running out of
  // descriptors, does not show that the call is missing, so it counts as available.
  static const bool available = [] {
    const long fd = openat2_beneath(AT_FDCWD, ".", O_PATH | O_CLOEXEC);
    if (fd >= 0) {
      ::close(static_cast<int>(fd));
      return true;
    }
    // A seccomp filter that does not know the call answers EPERM.
    return errno != ENOSYS && errno != EPERM;
  }();
  return available;
}

std::expected<fs::path, std::error_code> descriptor_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink() cuts a long target without an error and adds no zero byte. A result that fills the
  // buffer may be cut, so it is read again at twice the size: 255 bytes are accepted at once, 256
  // lead to a second read with 512.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(last_error());
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::expected<ConfinedRoot, std::error_code> ConfinedRoot::open(const fs::path& folder, Resolution resolution) {
  if (folder.empty() || !folder.is_absolute()) return std::unexpected(error_of(EINVAL));
  if (resolution == Resolution::automatic)
    resolution = kernel_resolves_beneath() ? Resolution::kernel_beneath : Resolution::checked_handle;
  else if (resolution == Resolution::kernel_beneath && !kernel_resolves_beneath())
    return std::unexpected(error_of(ENOSYS));
  const int fd = retrying_openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  ConfinedRoot root;
  root.fd_ = std::make_shared<UniqueFd>(fd);
  // Taken from the handle, not from the argument, so path_ names the very folder fd_ holds even if
  // a link in the argument changes meanwhile.
  auto path = descriptor_path(fd);
  if (!path) return std::unexpected(path.error());
  root.path_ = std::move(*path);
  root.given_ = without_trailing_slash(folder);
  root.resolution_ = resolution;
  return root;
}

std::expected<fs::path, std::error_code> ConfinedRoot::relative(const fs::path& path) const {
  if (path.empty()) return std::unexpected(error_of(EINVAL));
  const fs::path normal = without_trailing_slash(path);
  if (normal.is_absolute()) {
    // Both spellings of the root are tried. With a root given as /srv/link that leads to
    // /data/real, /srv/link/a and /data/real/a each become "a", and the root itself becomes ".".
    for (const fs::path* base : {&path_, &given_}) {
      if (lies_below(normal, *base)) return normal.lexically_relative(*base);
    }
    return std::unexpected(make_error_code(ConfinedError::outside_root));
  }
  if (normal.empty()) return fs::path(".");
  // Normalising has folded the inner ".." parts, so "sub/../file.txt" is now "file.txt", and a
  // ".." that climbs above the root can only stand first.
  if (*normal.begin() == "..") return std::unexpected(make_error_code(ConfinedError::outside_root));
  return normal;
}

std::expected<UniqueFd, std::error_code> ConfinedRoot::resolve(const fs::path& relative, int flags,
                                                               LastPart last) const {
  const int nofollow = last == LastPart::keep ? O_NOFOLLOW : 0;
  if (resolution_ == Resolution::kernel_beneath) {
    const int fd = open_beneath(fd_->get(), relative, flags | nofollow | O_CLOEXEC);
    // RESOLVE_BENEATH reports a walk that leaves the root as EXDEV.
    if (fd < 0) return std::unexpected(errno == EXDEV ? make_error_code(ConfinedError::outside_root) : last_error());
    return UniqueFd(fd);
  }
  // Without the kernel's walk: a handle first (it opens nothing), and only
  // once the place it names is known to lie below the root, the open asked
  // for, through the handle itself.
  const int handle_fd =
      retrying_openat(fd_->get(), relative.c_str(), O_PATH | O_CLOEXEC | nofollow | (flags & O_DIRECTORY));
  if (handle_fd < 0) return std::unexpected(last_error());
  UniqueFd handle(handle_fd);
  auto place = descriptor_path(handle.get());
  if (!place) return std::unexpected(place.error());
  if (!lies_below(*place, path_)) return std::unexpected(make_error_code(ConfinedError::outside_root));
  if ((flags & O_PATH) != 0) return handle;
  const std::string through = "/proc/self/fd/" + std::to_string(handle.get());
  // Opening through the handle reaches the file just checked, whatever its name leads to by now.
  // The /proc entry is itself a link, so O_NOFOLLOW must go or the open would fail with ELOOP.
  const int fd = retrying_openat(AT_FDCWD, through.c_str(), (flags & ~O_NOFOLLOW) | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  return UniqueFd(fd);
}

std::expected<UniqueFd, std::error_code> ConfinedRoot::open_handle(const fs::path& path, LastPart last,
                                                                   int extra) const {
  auto rel = relative(path);
  if (!rel) return std::unexpected(rel.error());
  return resolve(*rel, O_PATH | extra, last);
}

std::expected<ConfinedEntry, std::error_code> ConfinedRoot::open_entry(const fs::path& path) const {
  auto rel = relative(path);
  if (!rel) return std::unexpected(rel.error());
  if (*rel == ".") return std::unexpected(error_of(EINVAL));
  // Links among the parents are followed, while the last name is left unresolved: "a/b" gives the
  // folder a and the name "b", and a plain "b" gives the root and "b".
  fs::path parent = rel->parent_path();
  if (parent.empty()) parent = ".";
  auto folder = resolve(parent, O_PATH | O_DIRECTORY, LastPart::follow);
  if (!folder) return std::unexpected(folder.error());
  return ConfinedEntry{std::move(*folder), rel->filename().string()};
}

std::expected<UniqueFd, std::error_code> ConfinedRoot::open_for_reading(const fs::path& path) const {
  auto rel = relative(path);
  if (!rel) return std::unexpected(rel.error());
  // A plain open of a FIFO would wait for a writer. O_NONBLOCK lets it return at once, so the type
  // can be checked before the flag is cleared.
  auto fd = resolve(*rel, O_RDONLY | O_NONBLOCK, LastPart::follow);
  if (!fd) return fd;
  if (auto regular = require_regular_file(fd->get()); !regular) return std::unexpected(regular.error());
  if (auto blocking = clear_nonblocking(fd->get()); !blocking) return std::unexpected(blocking.error());
  return fd;
}

std::expected<UniqueFd, std::error_code> ConfinedRoot::open_for_writing_at(int folder, const std::string& name,
                                                                           WriteMode how, mode_t mode) {
  // O_NOFOLLOW guards the last part alone, so `name` must be a single part, as open_entry() gives
  // it. O_NONBLOCK keeps a FIFO from holding up the open.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (how == WriteMode::truncate) flags |= O_TRUNC;
  if (how == WriteMode::append) flags |= O_APPEND;
  if (how == WriteMode::exclusive) flags |= O_EXCL;
  const int fd = retrying_openat(folder, name.c_str(), flags, mode);
  if (fd < 0) {
    const int number = errno;
    // A single name opened with O_NOFOLLOW: ELOOP says it is a link.
    if (number == ELOOP) return std::unexpected(make_error_code(ConfinedError::link_at_last_part));
    // A FIFO without a reader refuses a non-blocking writer.
    struct stat st {};
    if (number == ENXIO && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return std::unexpected(make_error_code(ConfinedError::not_regular_file));
    return std::unexpected(error_of(number));
  }
  UniqueFd file(fd);
  // A FIFO that has a reader does open, so the type must be checked here too.
  if (auto regular = require_regular_file(fd); !regular) return std::unexpected(regular.error());
  if (auto blocking = clear_nonblocking(fd); !blocking) return std::unexpected(blocking.error());
  return file;
}

std::expected<UniqueFd, std::error_code> ConfinedRoot::open_for_writing(const fs::path& path, WriteMode how,
                                                                        mode_t mode) const {
  auto entry = open_entry(path);
  if (!entry) return std::unexpected(entry.error());
  return open_for_writing_at(entry->folder.get(), entry->name, how, mode);
}

std::expected<void, std::error_code> ConfinedRoot::make_directory(const fs::path& path, bool parents,
                                                                  mode_t mode) const {
  if (!parents) {
    auto entry = open_entry(path);
    if (!entry) return std::unexpected(entry.error());
    if (::mkdirat(entry->folder.get(), entry->name.c_str(), mode) != 0) return std::unexpected(last_error());
    return {};
  }
  auto rel = relative(path);
  if (!rel) return std::unexpected(rel.error());
  if (*rel == ".") return {};
  fs::path prefix;
  // Goes down one part at a time: "a/b/c" resolves a, a/b and a/b/c, and each missing one is made
  // inside its freshly resolved parent. A part that leads outside or is no folder ends the walk
  // before anything is made beneath it.
  for (const auto& part : *rel) {
    const fs::path above = prefix.empty() ? fs::path(".") : prefix;
    prefix /= part;
    auto existing = resolve(prefix, O_PATH | O_DIRECTORY, LastPart::follow);
    if (existing) continue;
    if (existing.error() != std::errc::no_such_file_or_directory) return std::unexpected(existing.error());
    auto folder = resolve(above, O_PATH | O_DIRECTORY, LastPart::follow);
    if (!folder) return std::unexpected(folder.error());
    // A dangling link also gives EEXIST, as mkdirat() does not follow it. The resolve after it
    // then fails, so nothing is made where the link points.
    if (::mkdirat(folder->get(), part.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(last_error());
    // Made here, or by another process meanwhile: a folder it must be now.
    auto made = resolve(prefix, O_PATH | O_DIRECTORY, LastPart::follow);
    if (!made) return std::unexpected(made.error());
  }
  return {};
}

std::expected<void, std::error_code> ConfinedRoot::remove(const fs::path& path, bool recursive) const {
  auto entry = open_entry(path);
  if (!entry) return std::unexpected(entry.error());
  const int folder = entry->folder.get();
  const char* name = entry->name.c_str();
  if (recursive) return remove_tree(folder, entry->name);
  if (::unlinkat(folder, name, 0) == 0) return {};
  // EISDIR means a folder, which needs AT_REMOVEDIR; that call fails when the folder is not empty.
  if (errno != EISDIR) return std::unexpected(last_error());
  if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<fs::path, std::error_code> ConfinedRoot::confined_path(const fs::path& path) const {
  auto rel = relative(path);
  if (!rel) return std::unexpected(rel.error());
  // Checked again on the path read back, because a folder can be moved out of the root between the
  // resolve and the read.
  auto below_root = [&](std::expected<fs::path, std::error_code> place) -> std::expected<fs::path, std::error_code> {
    if (place && !lies_below(*place, path_)) return std::unexpected(make_error_code(ConfinedError::outside_root));
    return place;
  };
  auto existing = resolve(*rel, O_PATH, LastPart::follow);
  if (existing) return below_root(descriptor_path(existing->get()));
  if (existing.error() != std::errc::no_such_file_or_directory || *rel == ".") return std::unexpected(existing.error());
  auto entry = open_entry(*rel);
  if (!entry) return std::unexpected(entry.error());
  struct stat st {};
  // Following the name found nothing, yet the name itself exists: that is the mark of a link whose
  // target is missing.
  if (::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return std::unexpected(make_error_code(ConfinedError::link_at_last_part));
  auto folder = below_root(descriptor_path(entry->folder.get()));
  if (!folder) return folder;
  return *folder / entry->name;
}

}  // namespace tavro::platform
