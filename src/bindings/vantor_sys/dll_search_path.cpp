/*
 * Walks two folder levels below "plugins" and registers each back-end folder, with its "bin" and
 * "lib", in a library search list. The one-argument overload runs the same walk on the process
 * list and standard error.
 */
#include "bindings/vantor_sys/dll_search_path.h"

#include <string>

namespace tavro::vantor_sys {
namespace fs = std::filesystem;

namespace {

// The sub-folders of a folder, skipping what cannot be read.
std::vector<fs::path> subfolders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  // The error_code forms keep the walk from throwing; a read error midway ends it with the folders
  // found so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) out.push_back(it->path());
  }
  return out;
}

}  // namespace

std::size_t dll_search_path_setup(const fs::path& exe_dir, platform::LibrarySearchPath& into, std::FILE* err) {
  std::size_t added = 0;
  for (const fs::path& group : subfolders(exe_dir / "plugins")) {
    for (const fs::path& backend : subfolders(group)) {
      for (const fs::path& candidate : {backend, backend / "bin", backend / "lib"}) {
        std::error_code ec;
        // Only a folder that the list accepts is counted, so the logged number can be lower than
        // the number of folders seen.
        if (fs::is_directory(candidate, ec) && into.add(candidate)) ++added;
      }
    }
  }
  if (added > 0) {
    const std::string line = "[INFO] Added " + std::to_string(added) + " plugin directories to DLL search path\n";
    std::fputs(line.c_str(), err);
  }
  return added;
}

void dll_search_path_setup(const fs::path& exe_dir) { dll_search_path_setup(exe_dir, platform::process_library_search_path(), stderr); }

}  // namespace tavro::vantor_sys
