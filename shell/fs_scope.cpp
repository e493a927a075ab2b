#include "shell/fs_scope.h"

#include <algorithm>
#include <optional>

namespace shell {
namespace {

std::filesystem::path canonical_form(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? std::filesystem::absolute(path).lexically_normal() : canonical;
}

// Whether `path` lies below `folder` (both canonical), and how deep.
std::optional<std::size_t> depth_below(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *f != *p) return std::nullopt;
  }
  std::size_t depth = 0;
  for (; p != path.end(); ++p)
    if (!p->empty()) ++depth;
  return depth;
}

}  // namespace

void FsScope::allow_file(const std::filesystem::path& file) {
  auto canonical = canonical_form(file);
  tavro::base::MutexLock lock(mutex_);
  if (std::ranges::find(files_, canonical) == files_.end()) files_.push_back(std::move(canonical));
}

void FsScope::allow_directory(const std::filesystem::path& folder, bool recursive) {
  auto canonical = canonical_form(folder);
  tavro::base::MutexLock lock(mutex_);
  folders_.push_back({std::move(canonical), recursive});
}

bool FsScope::is_allowed(const std::filesystem::path& path) const {
  const auto canonical = canonical_form(path);
  tavro::base::MutexLock lock(mutex_);
  if (std::ranges::find(files_, canonical) != files_.end()) return true;
  for (const auto& folder : folders_) {
    const auto depth = depth_below(folder.path, canonical);
    if (depth && (folder.recursive || *depth <= 1)) return true;
  }
  return false;
}

}  // namespace shell
