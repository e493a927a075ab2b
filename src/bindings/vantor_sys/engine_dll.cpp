/*
 * Finds the engine library in steps: a folder is chosen from the given text or the known names,
 * and the library file is then looked up inside it. A folder named by a page can first be checked
 * to lie below the plugins folder. The steps share no state and look at the file system afresh on
 * each call.
 */
#include "bindings/vantor_sys/engine_dll.h"

#include <algorithm>

#include "base/debug_text.h"
#include "base/white_space.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;

fs::path engine_backend_dir_resolve(const fs::path& base, const std::optional<std::string>& plugin_backend_dir) {
  if (plugin_backend_dir && !base::is_blank_text(*plugin_backend_dir)) return fs::path(*plugin_backend_dir);
  const fs::path root = base / "plugins" / "vantor";
  for (std::string_view name : kEngineBackendDirNames) {
    std::error_code ec;
    // An entry that cannot be examined counts as absent, and the next name is tried.
    if (fs::exists(root / name, ec)) return root / name;
  }
  return root / kEngineBackendDirNames.front();
}

std::expected<fs::path, std::string> confine_plugin_backend_dir(const fs::path& exe_dir, const std::string& given) {
  std::error_code ec;
  const fs::path plugins = fs::weakly_canonical(exe_dir / "plugins", ec);
  // The fallback serves only the refusal text; with ec set, the next check refuses the folder.
  const fs::path plugins_text = ec ? (exe_dir / "plugins").lexically_normal() : plugins;
  const std::string refusal =
      "pluginBackendDir must lie inside " + plugins_text.string() + ": " + base::shown_text(given);
  if (ec) return std::unexpected(refusal);
  const fs::path chosen = fs::weakly_canonical(fs::path(given), ec);
  if (ec) return std::unexpected(refusal);
  // Below the folder, name by name: "plugins-old" is not inside "plugins".
  const auto [in_plugins, in_chosen] = std::mismatch(plugins.begin(), plugins.end(), chosen.begin(), chosen.end());
  // All of plugins must match and a non-empty name must follow: /app/plugins/x passes, while
  // /app/plugins itself is refused.
  const bool below = in_plugins == plugins.end() && in_chosen != chosen.end() && !in_chosen->empty();
  if (!below) return std::unexpected(refusal);
  return chosen;
}

std::expected<fs::path, std::string> engine_dll_find(const fs::path& backend_dir) {
  std::error_code ec;
  // Lets the caller name the library file directly instead of its folder.
  if (fs::is_regular_file(backend_dir, ec)) return backend_dir;
  for (const fs::path& candidate :
       {backend_dir / "bin" / kEngineDllName, backend_dir / "lib" / kEngineDllName, backend_dir / kEngineDllName}) {
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::unexpected("vantor DLL not found under backend dir: " + base::shown_text(backend_dir.native()));
}

}  // namespace tavro::vantor_sys
