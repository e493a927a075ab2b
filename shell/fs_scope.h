// FsScope: the files the pages may reach through the file-system service:
// the patterns of the permission sets, and the paths added while the program
// runs (files dropped on the main window, paths the user picked in a dialog).
// Reads are admitted by every read pattern and added path; writes only by
// the write patterns (the application's own folders) and by the paths added
// as writable.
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

 private:
  void add(std::vector<PathPattern> patterns, bool writable);
  mutable tavro::base::Mutex mutex_;
  std::vector<PathPattern> read_ GUARDED_BY(mutex_);
  std::vector<PathPattern> write_ GUARDED_BY(mutex_);
  std::vector<PathPattern> deny_ GUARDED_BY(mutex_);
};

}  // namespace shell
