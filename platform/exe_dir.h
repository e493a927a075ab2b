#pragma once
// The folder of the running executable: the base of "plugins", "logs" and
// "runtime-models".
#include <expected>
#include <filesystem>
#include <string>

namespace tavro::platform {

// The parent folder of /proc/self/exe. The error is the whole fatal message:
// "Failed to get current exe path: <system error>" when the link cannot be
// read, "Failed to get parent directory" when the path has no parent.
std::expected<std::filesystem::path, std::string> current_exe_dir();

// The running executable's path (the target of /proc/self/exe), or the
// system's error text.
std::expected<std::filesystem::path, std::string> current_exe_path();

// current_exe_dir over any symbolic link naming an executable (for tests).
std::expected<std::filesystem::path, std::string> exe_dir_from_link(const std::filesystem::path& link);

}  // namespace tavro::platform
