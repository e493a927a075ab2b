// ConfinedRoot: files opened, created and removed beneath one folder, so
// that what the kernel reaches lies below that folder at the moment it
// resolves the path. A folder swapped for a link after a caller's check, a
// link planted in the tree, an absolute link or a ".." above the root leads
// nowhere outside it.
//
// A path given to a ConfinedRoot is relative to the root, or absolute and
// (lexically) below the root's folder, as given to open() or in canonical
// form. Links inside the tree are followed while they stay beneath the root;
// one that would leave it fails with ConfinedError::outside_root, and so
// does a ".." above the root. /proc-style ("magic") links are never followed.
//
// Guaranteed:
// - Resolution: openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) where the
//   kernel has it. Elsewhere (Resolution::checked_handle) the path is first
//   opened as a handle (O_PATH, which opens nothing) and its place, as
//   /proc/self/fd gives it, must lie below the root before anything more is
//   done with it: a path that leaves the tree and comes back is admitted
//   there, one that ends outside never.
// - Reading opens use O_NONBLOCK and refuse anything but a regular file
//   (ConfinedError::not_regular_file) before a byte is read, so a FIFO or a
//   device never blocks the caller; the descriptor handed back blocks again.
// - Creating opens never follow the last part: a link there, dangling or
//   not, fails with ConfinedError::link_at_last_part; the folder that holds
//   it is resolved as above; an existing file that is not a regular one is
//   refused like a read.
// - Every descriptor is close-on-exec.
// - Failures are the system's error (std::generic_category) or a
//   ConfinedError; neither throws.
// Not guaranteed: that a path still names the same file after the call (a
// caller that acts on a file twice keeps the descriptor); confined_path()
// hands out a text that a library's later open resolves afresh.
// Thread rule: a ConfinedRoot does not change after open(); any thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/confined_fs/confined_error.h"
#include "platform/unique_fd.h"

namespace tavro::platform {

// How paths are resolved beneath the root. `automatic` takes the kernel's
// openat2 where it exists; the other two force one way (for tests of both).
enum class Resolution { automatic, kernel_beneath, checked_handle };

// Whether a link at the last part of a path is followed.
enum class LastPart { follow, keep };

// The folder holding a path's last part (a handle), and that part's name.
struct ConfinedEntry {
  UniqueFd folder;
  std::string name;
};

enum class WriteMode {
  truncate,   // create or empty the file, then write from its start
  append,     // create or keep the file, every write at its end
  exclusive,  // create it; fail with EEXIST when the name is taken
};

class ConfinedRoot {
 public:
  // `folder`: an absolute path of an existing folder (links in it are
  // followed: the root is where they lead).
  static std::expected<ConfinedRoot, std::error_code> open(const std::filesystem::path& folder,
                                                           Resolution resolution = Resolution::automatic);

  // The root's folder as the kernel names it (links resolved).
  const std::filesystem::path& path() const { return path_; }

  // A handle (O_PATH) of what `path` names; O_DIRECTORY among `extra`
  // flags asks for a folder.
  std::expected<UniqueFd, std::error_code> open_handle(const std::filesystem::path& path, LastPart last,
                                                       int extra = 0) const;
  // The folder that holds `path`'s last part, resolved beneath the root.
  // The root itself has no such entry (EINVAL).
  std::expected<ConfinedEntry, std::error_code> open_entry(const std::filesystem::path& path) const;

  // A regular file for reading (blocking descriptor).
  std::expected<UniqueFd, std::error_code> open_for_reading(const std::filesystem::path& path) const;
  // A regular file for writing, created with `mode` (less the umask) when
  // it is missing.
  std::expected<UniqueFd, std::error_code> open_for_writing(const std::filesystem::path& path, WriteMode how,
                                                            mode_t mode = 0644) const;
  // The same in a folder already opened beneath the root (an entry's).
  static std::expected<UniqueFd, std::error_code> open_for_writing_at(int folder, const std::string& name,
                                                                      WriteMode how, mode_t mode = 0644);

  // The folder `path`; with `parents`, also every missing folder above it
  // (an existing folder is then no error). Without, an existing name fails
  // with EEXIST.
  std::expected<void, std::error_code> make_directory(const std::filesystem::path& path, bool parents,
                                                      mode_t mode = 0777) const;
  // The file, link or empty folder `path` names (a link is removed, never
  // what it names); with `recursive`, a folder with everything in it, the
  // tree walked by descriptors that never follow a link.
  std::expected<void, std::error_code> remove(const std::filesystem::path& path, bool recursive) const;

  // For a caller that must hand a path to a library: `path` in canonical
  // form (links resolved beneath the root), when it lies below the root.
  // A path that does not exist yet is admitted when its folder does; a
  // dangling link at its last part is refused (link_at_last_part), since a
  // library's create would follow it.
  std::expected<std::filesystem::path, std::error_code> confined_path(const std::filesystem::path& path) const;

  // The path's place relative to the root ("." for the root itself), or
  // outside_root.
  std::expected<std::filesystem::path, std::error_code> relative(const std::filesystem::path& path) const;

 private:
  ConfinedRoot() = default;
  std::expected<UniqueFd, std::error_code> resolve(const std::filesystem::path& relative, int flags,
                                                   LastPart last) const;

  std::shared_ptr<UniqueFd> fd_;  // O_PATH handle of the folder, shared by copies
  std::filesystem::path given_;   // as open() was given it, lexically normal
  std::filesystem::path path_;    // canonical
  Resolution resolution_ = Resolution::automatic;
};

// The path that the kernel gives for an open descriptor (/proc/self/fd/N),
// the system's error when it cannot be read.
std::expected<std::filesystem::path, std::error_code> descriptor_path(int fd);

// Whether the kernel has openat2 (Linux 5.6 and later, unless a filter
// blocks the call).
bool kernel_resolves_beneath();

}  // namespace tavro::platform
