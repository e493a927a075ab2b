/*
 * Decides whether a path or an open file lies within the granted patterns, and opens the folder
 * through which an admitted path is to be reached. Paths from callers are first made canonical,
 * then matched against the deny list and the read or write list under one lock; canonicalising and
 * opening happen outside that lock. A caller opens a file through what confine() returns and then
 * asks admits_opened() about the descriptor it got.
 */
#include "shell/fs_scope.h"

#include <algorithm>

namespace shell {
namespace {

using tavro::platform::ConfinedRoot;

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path, bool the_link_itself = false) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  // With `the_link_itself` only the parent is resolved, so a link is judged by where it lies, not
  // by where it points.
  auto canonical = the_link_itself ? canonical_parent_path(absolute) : canonical_path(absolute);
  if (!canonical) return std::nullopt;
  return *canonical;
}

}  // namespace

FsScope::FsScope(std::vector<PathPattern> read, std::vector<PathPattern> write, std::vector<PathPattern> deny)
    : read_(std::move(read)), write_(std::move(write)), deny_(std::move(deny)) {}

void FsScope::add(std::vector<PathPattern> patterns, bool writable) {
  tavro::base::MutexLock lock(mutex_);
  for (auto& p : patterns) {
    // The copy into write_ has to come before the move into read_. A writable grant lands in both
    // lists, so it admits reads too.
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

std::optional<std::filesystem::path> FsScope::admitting_folder(const std::filesystem::path& canonical,
                                                               Access access) const {
  tavro::base::MutexLock lock(mutex_);
  // Deny patterns are tried first, so they also win over grants added while the program runs.
  for (const auto& p : deny_)
    if (p.matches(canonical)) return std::nullopt;
  const auto& list = access == Access::Write ? write_ : read_;
  auto found = std::find_if(list.begin(), list.end(), [&](const PathPattern& p) { return p.matches(canonical); });
  if (found == list.end()) return std::nullopt;
  return found->folder();
}

bool FsScope::is_allowed(const std::filesystem::path& path, Access access) const {
  const auto canonical = canonical_form(path);
  return canonical && admitting_folder(*canonical, access).has_value();
}

std::optional<FsScope::Confined> FsScope::confine(const std::filesystem::path& path, Access access,
                                                  bool the_link_itself) const {
  auto canonical = canonical_form(path, the_link_itself);
  if (!canonical) return std::nullopt;
  auto folder = admitting_folder(*canonical, access);
  if (!folder) return std::nullopt;
  // For a granted /d/drop, the path /d/drop/a.txt gets the root /d/drop, while /d/drop itself gets
  // /d, since an entry can only be opened beneath a folder above it.
  std::filesystem::path root = *folder == *canonical ? folder->parent_path() : *folder;
  for (;;) {
    auto opened = ConfinedRoot::open(root);
    if (opened) {
      // A folder swapped for a link since the check opens somewhere else.
      if (opened->path() != root) return std::nullopt;
      return Confined{std::move(*opened), std::move(*canonical)};
    }
    // A folder the pages may fill before it exists (the data folder on a
    // first start) is made beneath the nearest one that does.
    if (opened.error() != std::errc::no_such_file_or_directory || root == root.parent_path()) return std::nullopt;
    // If /d/not-yet is missing, the next turn tries /d. The climb stops at the top folder, which
    // is its own parent.
    root = root.parent_path();
  }
}

bool FsScope::admits_real(const std::filesystem::path& real, Access access) const {
  // Only the spelling is normalised: resolving links again would judge a different file from the
  // one that is open.
  return real.is_absolute() && admitting_folder(real.lexically_normal(), access).has_value();
}

bool FsScope::admits_opened(int fd, Access access) const {
  auto real = tavro::platform::descriptor_path(fd);
  return real && admits_real(*real, access);
}

}  // namespace shell
