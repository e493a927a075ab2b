/*
 * Loads a library after first loading those of its dependencies that lie in the search folders.
 * This works because the dynamic loader reuses a library already loaded under the needed name
 * instead of searching for it. The walk reads each file's needed names and goes depth first,
 * sharing one set of seen names.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <set>

#include "platform/elf_needed.h"

namespace tavro::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxDependencyDepth = 8;

std::string failure(const char* call, const char* error) {
  return error != nullptr ? std::string(call) + " failed: " + error
                          : std::string(call) + " failed, but system did not report the error";
}

// Failures are left for the final dlopen to report.
void preload_dependencies(const fs::path& file, const std::vector<fs::path>& folders, std::set<std::string>& seen,
                          int depth) {
  if (depth > kMaxDependencyDepth) return;
  for (const std::string& name : elf_needed_libraries(file)) {
    // Marking a name before descending ends cycles: if a needs b and b needs a, the second visit
    // to either stops here.
    if (!seen.insert(name).second) continue;
    for (const fs::path& folder : folders) {
      std::error_code ec;
      const fs::path candidate = folder / name;
      if (!fs::is_regular_file(candidate, ec)) continue;
      preload_dependencies(candidate, folders, seen, depth + 1);
      dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      // The first folder holding the file wins, even if its dlopen failed.
      break;
    }
  }
}

}  // namespace

std::expected<void*, std::string> load_library(const fs::path& file, const LibrarySearchPath& search) {
  std::set<std::string> seen;
  preload_dependencies(file, search.folders(), seen, 0);
  dlerror();
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(failure("dlopen", dlerror()));
  return library;
}

std::expected<void*, std::string> library_symbol(void* library, const char* name) {
  dlerror();
  void* symbol = dlsym(library, name);
  // A symbol whose value is null also ends here, with no dlerror() text.
  if (symbol == nullptr) return std::unexpected(failure("dlsym", dlerror()));
  return symbol;
}

}  // namespace tavro::platform
