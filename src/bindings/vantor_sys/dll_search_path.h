#pragma once
// The folders in which the engine library's own dependencies are looked for
// (the program's counterpart of a DLL search path: the dynamic loader knows
// no such list, so the engine loader preloads dependencies found there).
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tavro::vantor_sys {

class DllSearchPath {
 public:
  // Adds an existing folder (once; later additions of the same folder are
  // accepted and ignored). False when the path is not an existing folder.
  bool add(const std::filesystem::path& folder);
  // The folders in the order they were added.
  std::vector<std::filesystem::path> folders() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// The list of this process, shared by start-up and every engine load.
DllSearchPath& process_dll_search_path();

// Adds every folder two levels below exe_dir/"plugins" (and its "bin" and
// "lib" when they exist) to the process list and, when at least one was
// added, writes "[INFO] Added {n} plugin directories to DLL search path" and a
// newline to standard error. Unreadable folders and entries are skipped; it
// never fails.
void dll_search_path_setup(const std::filesystem::path& exe_dir);

// The same over a given list and error stream; returns the count added.
std::size_t dll_search_path_setup(const std::filesystem::path& exe_dir, DllSearchPath& into, std::FILE* err);

}  // namespace tavro::vantor_sys
