/*
 * Keeps a mutex-guarded, duplicate-free list of folders and provides one instance for the whole
 * process.
 */
#include "platform/library_search_path.h"

#include <algorithm>

namespace tavro::platform {

bool LibrarySearchPath::add(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  base::MutexLock lock(mutex_);
  // Paths are compared as written, so "/a/b" and "/a/b/" are two entries.
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
  return true;
}

std::vector<std::filesystem::path> LibrarySearchPath::folders() const {
  base::MutexLock lock(mutex_);
  // Returns a copy made under the lock.
  return folders_;
}

LibrarySearchPath& process_library_search_path() {
  static LibrarySearchPath list;
  return list;
}

}  // namespace tavro::platform
