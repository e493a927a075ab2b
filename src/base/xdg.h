// The XDG base directories, with the fallbacks of the XDG Base Directory
// specification: a variable that is unset, empty or not an absolute path is
// ignored, and the folder under the home folder takes its place.
//
// Guaranteed: every path returned is absolute. The environment is read anew
// on each call. Any thread (reads the environment only).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tavro::base {

// $HOME when absolute, else the passwd entry's home folder, else the
// system's temporary folder.
std::filesystem::path home_dir();

// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path xdg_data_home();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path xdg_config_home();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path xdg_cache_home();
// $XDG_DATA_DIRS in its order of preference, relative entries left out;
// /usr/local/share then /usr/share when it is unset or holds no absolute
// entry.
std::vector<std::filesystem::path> xdg_data_dirs();
// $XDG_RUNTIME_DIR; none when it is not set to an absolute path (the
// specification gives it no fallback).
std::optional<std::filesystem::path> xdg_runtime_dir();

// The user's folders of xdg-user-dirs: the line XDG_<name>_DIR="…" of
// $XDG_CONFIG_HOME/user-dirs.dirs, with "$HOME/" at its start standing for
// the home folder; without such a line (or file), the conventional folder
// under the home folder ("Desktop", "Documents", "Downloads", "Music",
// "Videos", "Pictures"). `name` is one of DESKTOP, DOCUMENTS, DOWNLOAD,
// MUSIC, VIDEOS, PICTURES; another name has no folder. A value that is
// neither absolute nor below $HOME is ignored.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view name);

}  // namespace tavro::base
