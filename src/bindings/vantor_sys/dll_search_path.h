#pragma once
// Start-up's registration of the engine back-end folders in the library
// search list, before any engine loads.
#include <cstdio>
#include <filesystem>

#include "platform/library_search_path.h"

namespace tavro::vantor_sys {

// Adds every folder two levels below exe_dir/"plugins" (and its "bin" and
// "lib" when they exist) to the process list and, when at least one was
// added, writes "[INFO] Added {n} plugin directories to DLL search path" and a
// newline to standard error. Unreadable folders and entries are skipped; it
// never fails.
void dll_search_path_setup(const std::filesystem::path& exe_dir);

// The same over a given list and error stream; returns the count added.
std::size_t dll_search_path_setup(const std::filesystem::path& exe_dir, platform::LibrarySearchPath& into,
                                  std::FILE* err);

}  // namespace tavro::vantor_sys
