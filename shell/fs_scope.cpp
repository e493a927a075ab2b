#include "shell/fs_scope.h"

#include <algorithm>

namespace shell {
namespace {

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  auto canonical = canonical_path(absolute);
  if (!canonical) return std::nullopt;
  return *canonical;
}

}  // namespace

FsScope::FsScope(std::vector<PathPattern> read, std::vector<PathPattern> write, std::vector<PathPattern> deny)
    : read_(std::move(read)), write_(std::move(write)), deny_(std::move(deny)) {}

void FsScope::add(std::vector<PathPattern> patterns, bool writable) {
  tavro::base::MutexLock lock(mutex_);
  for (auto& p : patterns) {
    if (writable) write_.push_back(p);
    read_.push_back(std::move(p));
  }
}

void FsScope::allow_file(const std::filesystem::path& file, bool writable) {
  auto canonical = canonical_form(file);
  if (!canonical) return;
  add({PathPattern::literal(*canonical, false)}, writable);
}

void FsScope::allow_directory(const std::filesystem::path& folder, bool recursive, bool writable) {
  auto canonical = canonical_form(folder);
  if (!canonical) return;
  if (recursive) add({PathPattern::literal(*canonical, true)}, writable);
  else add({PathPattern::literal(*canonical, false), PathPattern::entries_of(*canonical)}, writable);
}

bool FsScope::is_allowed(const std::filesystem::path& path, Access access) const {
  const auto canonical = canonical_form(path);
  if (!canonical) return false;
  tavro::base::MutexLock lock(mutex_);
  for (const auto& p : deny_)
    if (p.matches(*canonical)) return false;
  const auto& list = access == Access::Write ? write_ : read_;
  return std::any_of(list.begin(), list.end(), [&](const PathPattern& p) { return p.matches(*canonical); });
}

}  // namespace shell
