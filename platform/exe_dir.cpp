/*
 * Finds where the running program lives by reading the /proc/self/exe link and handing failures
 * back as text instead of throwing.
 */
#include "platform/exe_dir.h"

namespace tavro::platform {

namespace {
constexpr const char* kSelf = "/proc/self/exe";
}

std::expected<std::filesystem::path, std::string> current_exe_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink(kSelf, ec);
  if (ec) return std::unexpected(ec.message());
  return exe;
}

std::expected<std::filesystem::path, std::string> exe_dir_from_link(const std::filesystem::path& link) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(link, ec);
  if (ec) return std::unexpected("Failed to get current exe path: " + ec.message());
  // A link target with no folder part, such as "tavro-desktop", ends here; parent_path() would
  // give an empty path that callers could mistake for a folder.
  if (!exe.has_parent_path()) return std::unexpected(std::string("Failed to get parent directory"));
  return exe.parent_path();
}

std::expected<std::filesystem::path, std::string> current_exe_dir() { return exe_dir_from_link(kSelf); }

}  // namespace tavro::platform
