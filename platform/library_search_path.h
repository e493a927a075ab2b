// LibrarySearchPath: the folders in which shared libraries that the program
// loads at run time look for their own dependencies. The dynamic loader has
// no such list (unlike a DLL search path), so load_library consults it.
//
// Guaranteed: a folder is listed once, in the order it was first added; only
// existing folders are accepted. Thread-safe: add and folders may be called
// from any thread at any time.
#pragma once

#include <filesystem>
#include <vector>

#include "base/mutex.h"

namespace tavro::platform {

class LibrarySearchPath {
 public:
  // Adds an existing folder (once; later additions of the same folder are
  // accepted and ignored). False when the path is not an existing folder.
  bool add(const std::filesystem::path& folder);
  // The folders in the order they were added.
  std::vector<std::filesystem::path> folders() const;

 private:
  mutable base::Mutex mutex_;
  std::vector<std::filesystem::path> folders_ GUARDED_BY(mutex_);
};

// The list of this process, shared by start-up and every library load.
LibrarySearchPath& process_library_search_path();

}  // namespace tavro::platform
