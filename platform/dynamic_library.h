// Loading shared libraries at run time and resolving their symbols:
// dlopen(RTLD_NOW) and dlsym, with the dependencies that lie in a search
// folder loaded first.
//
// Guaranteed: a library once loaded stays loaded for the life of the process
// (nothing here calls dlclose), so resolved symbols stay valid. Errors carry
// dlerror()'s text. Any thread; dlerror() is per thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/library_search_path.h"

namespace tavro::platform {

// Loads `file` with dlopen(RTLD_NOW | RTLD_LOCAL). The libraries it names
// (DT_NEEDED) that stand in one of `search`'s folders are loaded from there
// first, deepest first, so that the dynamic loader finds them. Error:
// "dlopen failed: <dlerror()>", or "dlopen failed, but system did not report
// the error" when dlerror() has nothing.
std::expected<void*, std::string> load_library(const std::filesystem::path& file, const LibrarySearchPath& search);

// The address of `name` in a loaded library. Error: "dlsym failed: <dlerror()>"
// (or the same "…, but system did not report the error" form).
std::expected<void*, std::string> library_symbol(void* library, const char* name);

}  // namespace tavro::platform
