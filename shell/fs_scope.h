// FsScope: what the pages may read through the file-system service besides
// its configured patterns: single files, and folders with everything below
// them, added while the program runs (a drop on the main window adds the
// dropped paths).
//
// Guaranteed: paths are compared in their canonical form (absolute, "." and
// ".." resolved, symbolic links resolved where the path exists), so a path
// that leads out of an allowed folder through ".." or a link is not allowed.
// Thread rule: any thread; one lock inside, held only while the lists are
// read or changed.
#pragma once

#include <filesystem>
#include <vector>

#include "base/mutex.h"

namespace shell {

class FsScope {
 public:
  void allow_file(const std::filesystem::path& file);
  // `recursive`: everything below as well; else the folder's own entries.
  void allow_directory(const std::filesystem::path& folder, bool recursive);
  bool is_allowed(const std::filesystem::path& path) const;

 private:
  struct Folder {
    std::filesystem::path path;
    bool recursive;
  };
  mutable tavro::base::Mutex mutex_;
  std::vector<std::filesystem::path> files_ GUARDED_BY(mutex_);
  std::vector<Folder> folders_ GUARDED_BY(mutex_);
};

}  // namespace shell
