#pragma once
// Where the engine library is: its back-end folder under
// <exe>/plugins/vantor and the library file inside it.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::vantor_sys {

inline constexpr std::string_view kEngineDllName = "libvantor.so";

// Back-end folder names under plugins/vantor, in the order they are tried.
inline constexpr std::array<std::string_view, 4> kEngineBackendDirNames = {
    "vantor-linux-x64-sdk-release", "vantor-linux-x64-sdk-vulkan-release", "linux-x64-sdk-release",
    "linux-x64-sdk-vulkan-release"};

// A plugin_backend_dir with at least one non-white-space character is
// returned unchanged (untrimmed). Otherwise the first of the candidate names
// under base/plugins/vantor that exists (as anything), or the first
// candidate when none does. Never fails.
std::filesystem::path engine_backend_dir_resolve(const std::filesystem::path& base,
                                                 const std::optional<std::string>& plugin_backend_dir);

// The folder or library file that a page named as pluginBackendDir, made
// canonical (symbolic links and "..", relative to the working folder),
// when it lies below exe_dir/plugins (made canonical too); the page chooses
// which library the program loads, so nothing outside the program's own
// plugins folder is taken. A path that does not exist is judged by its
// canonical existing part and the rest of its names. Error:
// "pluginBackendDir must lie inside <plugins>: <given>".
std::expected<std::filesystem::path, std::string> confine_plugin_backend_dir(const std::filesystem::path& exe_dir,
                                                                             const std::string& given);

// The library file for a back-end folder: the path itself when it names an
// existing file, else the first existing of <dir>/bin/libvantor.so,
// <dir>/lib/libvantor.so, <dir>/libvantor.so. Error:
// "vantor DLL not found under backend dir: <dir>".
std::expected<std::filesystem::path, std::string> engine_dll_find(const std::filesystem::path& backend_dir);

}  // namespace tavro::vantor_sys
