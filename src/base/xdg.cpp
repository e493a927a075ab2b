/*
 * Works out a user's folders from the environment. The data, config and cache folders share one
 * helper, which takes an absolute variable or else a path below home_dir(), and home_dir() has its
 * own chain of fallbacks. xdg_user_dir goes one step further and reads user-dirs.dirs from the
 * config folder, so it depends on both. Nothing is cached and no folder is created.
 */
#include "base/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::base {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value starts with its terminating NUL, so this one test turns away empty and relative
  // values alike.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> passwd_home() {
  // sysconf gives -1 when it has no fixed limit to report, and the size below then falls back to
  // 16384.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves `found` null,
  // so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return std::nullopt;
  // pw_dir points into `buffer`, so the path must be made before the function returns.
  return fs::path(found->pw_dir);
}

fs::path from_env_or_home(const char* name, const char* below_home) {
  if (auto set = absolute_from_env(name)) return *set;
  return home_dir() / below_home;
}

}  // namespace

fs::path home_dir() {
  if (auto home = absolute_from_env("HOME")) return *home;
  if (auto home = passwd_home()) return *home;
  return fs::temp_directory_path();
}

fs::path xdg_data_home() { return from_env_or_home("XDG_DATA_HOME", ".local/share"); }
fs::path xdg_config_home() { return from_env_or_home("XDG_CONFIG_HOME", ".config"); }
fs::path xdg_cache_home() { return from_env_or_home("XDG_CACHE_HOME", ".cache"); }
std::vector<fs::path> xdg_data_dirs() {
  std::vector<fs::path> dirs;
  if (const char* value = std::getenv("XDG_DATA_DIRS")) {
    std::string_view rest(value);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      // Without a colon, `colon` is npos and substr takes all that is left. "/a::relative:/b/"
      // splits into "/a", "", "relative" and "/b/", of which the first and last are kept.
      const auto entry = rest.substr(0, colon);
      if (entry.starts_with('/')) dirs.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  return dirs;
}

std::optional<fs::path> xdg_runtime_dir() { return absolute_from_env("XDG_RUNTIME_DIR"); }

std::optional<fs::path> xdg_user_dir(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
      {"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
      {"MUSIC", "Music"},     {"VIDEOS", "Videos"},       {"PICTURES", "Pictures"},
  };
  // Stays empty for a name outside the table, which is how an unknown name is told apart below.
  std::string_view fallback;
  for (const auto& [key, folder] : kDefaults)
    if (key == name) fallback = folder;
  if (fallback.empty()) return std::nullopt;

  const std::string prefix = "XDG_" + std::string(name) + "_DIR=";
  // A file that can't be opened makes the first getline fail, so the conventional folder is
  // returned.
  std::ifstream file(xdg_config_home() / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> configured;
  while (std::getline(file, line)) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(prefix)) continue;
    rest.remove_prefix(prefix.size());
    if (rest.size() < 2 || rest.front() != '"') continue;
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(1, close - 1);
    // substr(6) drops "$HOME/" with its slash, so "$HOME/Fetched" appends "Fetched". With the
    // slash kept, the right side would be absolute and operator/ would discard the home folder. A
    // value that matches no branch leaves an earlier line's result in place.
    if (value == "$HOME") configured = home_dir();
    else if (value.starts_with("$HOME/")) configured = home_dir() / std::string(value.substr(6));
    else if (value.starts_with("/")) configured = fs::path(std::string(value));
    // The last line for a name wins, as xdg-user-dir reads the file.
  }
  if (configured) return configured;
  return home_dir() / std::string(fallback);
}

}  // namespace tavro::base
