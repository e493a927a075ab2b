// FsScope: the files the pages may reach through the file-system service:
// the patterns of the permission sets, and the paths added while the program
// runs (files dropped on the main window, paths the user picked in a dialog).
// Reads are admitted by every read pattern and added path; writes only by
// the write patterns (the application's own folders) and by the paths added
// as writable. The asset scheme's scope is one of these as well, of read
// patterns only.
//
// A check by path alone is answered when the file is opened later, by which
// time a folder on the way may have been swapped for a link. So a service
// opens what the scope admits through confine(): the path is opened beneath
// the folder of the pattern that admits it (platform/confined_fs), and what
// the kernel then reached is admitted once more by where it truly lies
// (admits_opened), so no link swapped in after the check reaches anything
// the scope does not admit.
//
// Guaranteed: paths are compared in their canonical form (absolute, "." and
// ".." resolved, symbolic links resolved where the path exists), so a path
// that leads out of an allowed folder through ".." or a link is not allowed.
// A confined root is the admitting pattern's folder (the folder above it for
// the folder itself or a file granted alone), or, while that folder does not
// exist yet, the nearest one above it that does; it is refused when the
// folder opened is not the one checked.
// Thread rule: any thread; one lock inside, held only while the lists are
// read or changed.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/mutex.h"
#include "platform/confined_fs/confined_root.h"
#include "shell/scope.h"

namespace shell {

class FsScope {
 public:
  enum class Access { Read, Write };
  FsScope() = default;
  FsScope(std::vector<PathPattern> read, std::vector<PathPattern> write, std::vector<PathPattern> deny);

  void allow_file(const std::filesystem::path& file, bool writable = false);
  // `recursive`: everything below as well; else the folder's own entries.
  void allow_directory(const std::filesystem::path& folder, bool recursive, bool writable = false);
  bool is_allowed(const std::filesystem::path& path, Access access = Access::Read) const;

  // An admitted path on its way to being opened: `path` in canonical form,
  // to be opened through `root`.
  struct Confined {
    tavro::platform::ConfinedRoot root;
    std::filesystem::path path;
  };
  // Nothing when is_allowed refuses the path (made canonical with its last
  // part kept as it is for `the_link_itself`) or its root cannot be opened.
  std::optional<Confined> confine(const std::filesystem::path& path, Access access,
                                  bool the_link_itself = false) const;
  // Whether the scope admits `real`: a path as the kernel names an open
  // file (tavro::platform::descriptor_path), taken as it is.
  bool admits_real(const std::filesystem::path& real, Access access) const;
  // Whether the scope admits what the descriptor `fd` has open.
  bool admits_opened(int fd, Access access) const;

 private:
  void add(std::vector<PathPattern> patterns, bool writable);
  // The folder of the first pattern that admits the canonical path.
  std::optional<std::filesystem::path> admitting_folder(const std::filesystem::path& canonical, Access access) const;
  mutable tavro::base::Mutex mutex_;
  std::vector<PathPattern> read_ GUARDED_BY(mutex_);
  std::vector<PathPattern> write_ GUARDED_BY(mutex_);
  std::vector<PathPattern> deny_ GUARDED_BY(mutex_);
};

}  // namespace shell
