#include "bindings/vantor_sys/engine_dll.h"

#include "base/white_space.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;

fs::path engine_backend_dir_resolve(const fs::path& base, const std::optional<std::string>& plugin_backend_dir) {
  if (plugin_backend_dir && !base::is_blank_text(*plugin_backend_dir)) return fs::path(*plugin_backend_dir);
  const fs::path root = base / "plugins" / "vantor";
  for (std::string_view name : kEngineBackendDirNames) {
    std::error_code ec;
    if (fs::exists(root / name, ec)) return root / name;
  }
  return root / kEngineBackendDirNames.front();
}

std::expected<fs::path, std::string> engine_dll_find(const fs::path& backend_dir) {
  std::error_code ec;
  if (fs::is_regular_file(backend_dir, ec)) return backend_dir;
  for (const fs::path& candidate :
       {backend_dir / "bin" / kEngineDllName, backend_dir / "lib" / kEngineDllName, backend_dir / kEngineDllName}) {
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::unexpected("vantor DLL not found under backend dir: " + backend_dir.string());
}

}  // namespace tavro::vantor_sys
