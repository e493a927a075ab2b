/*
 * Builds the list of installed applications from folders of .desktop files. list() takes the
 * folders in precedence order, gathers each one's files by id, and lets the first readable file of
 * an id settle it. Parsing and the choice of program names are left to parse_desktop_entry and
 * entry_executables.
 */
#include "platform/installed_apps/desktop_entries.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/xdg.h"
#include "platform/installed_apps/desktop_entry.h"

namespace tavro::platform::installed_apps {
namespace fs = std::filesystem;
namespace {

fs::path flatpak_installation(const char* variable, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  // Only an absolute path counts; an unset, empty or relative value gives the fallback.
  if (value != nullptr && value[0] == '/') return fs::path(value);
  return fallback;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// The .desktop files below one folder, by desktop file id.
std::map<std::string, fs::path> desktop_files(const fs::path& folder) {
  std::map<std::string, fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return files;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    if (path.extension() != ".desktop") continue;
    std::error_code type_error;
    // is_regular_file follows symbolic links, so a link to a file is kept, while a dangling link
    // or a folder named "x.desktop" is skipped.
    if (!fs::is_regular_file(path, type_error)) continue;
    std::string id = path.lexically_relative(folder).generic_string();
    // The path below the folder becomes the id: "vendor/lark.desktop" turns into
    // "vendor-lark.desktop".
    std::ranges::replace(id, '/', '-');
    // emplace keeps the first file when two paths give one id, as "a/b.desktop" and "a-b.desktop"
    // do.
    files.emplace(std::move(id), path);
  }
  return files;
}

}  // namespace

std::vector<fs::path> application_folders() {
  const fs::path data_home = base::xdg_data_home();
  std::vector<fs::path> shares{
      data_home,
      flatpak_installation("FLATPAK_USER_DIR", data_home / "flatpak") / "exports" / "share",
      flatpak_installation("FLATPAK_SYSTEM_DIR", "/var/lib/flatpak") / "exports" / "share",
  };
  for (auto& dir : base::xdg_data_dirs()) shares.push_back(std::move(dir));
  std::vector<fs::path> folders;
  for (const auto& share : shares) {
    // Normalised before the comparison, so that "/usr/./share" and "/usr/share" count as one
    // folder; the first place in the order is kept.
    fs::path folder = (share / "applications").lexically_normal();
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<InstalledApp> DesktopEntries::list() const {
  // `fixed_` and not emptiness decides, so an explicitly empty folder list yields no applications.
  const std::vector<fs::path> folders = fixed_ ? folders_ : application_folders();
  std::vector<InstalledApp> apps;
  std::set<std::string> decided;
  for (const auto& folder : folders) {
    for (const auto& [id, file] : desktop_files(folder)) {
      if (decided.contains(id)) continue;
      // A file that cannot be read leaves the id to the folders after it.
      const auto text = read_file(file);
      if (!text) continue;
      // Marked before parsing, so a hidden, malformed or non-application entry still blocks the
      // same id in later folders.
      decided.insert(id);
      const auto entry = parse_desktop_entry(*text);
      if (!entry || entry->hidden || entry->type != "Application") continue;
      apps.push_back(InstalledApp{id, entry->name, entry_executables(*entry)});
    }
  }
  return apps;
}

}  // namespace tavro::platform::installed_apps
