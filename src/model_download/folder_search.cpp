/*
 * Searches a folder tree depth first for a model file or a Core ML folder and returns the first
 * match in byte order of names. Both public searches record the start folder's identity, then
 * recurse with a list of ancestor identities that grows on the way down and shrinks on the way
 * back. Each level reads and sorts its folder before deciding anything, so the result does not
 * depend on the order in which the file system lists entries.
 */
#include "model_download/folder_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

struct Listed {
  fs::path path;
  bool is_file = false;
  bool is_folder = false;
  FolderId id{};
};

// The folders being searched, from the start down to the current one: a
// link back to one of them is not followed again.
using Ancestors = std::vector<FolderId>;

std::vector<Listed> list_sorted(const fs::path& folder) {
  std::vector<Listed> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return out;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    struct stat info {};
    // The kind and id are those of a link's target, so a link to a folder is searched like a
    // folder; an entry whose target is gone is skipped.
    if (::stat(it->path().c_str(), &info) != 0) continue;  // links followed
    out.push_back({it->path(), S_ISREG(info.st_mode), S_ISDIR(info.st_mode), {info.st_dev, info.st_ino}});
  }
  std::ranges::sort(out, [](const Listed& a, const Listed& b) { return a.path.native() < b.path.native(); });
  return out;
}

bool has_bin_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  // "..bin" has its last dot at index 1 and goes on to pass, while ".bin" has it at 0 and is
  // refused.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(extension[0]) == 'b' && lower(extension[1]) == 'i' && lower(extension[2]) == 'n';
}

bool is_coreml_name(const fs::path& path) { return path.filename().native().ends_with(".mlmodelc"); }

// The list holds the start as well, so its size is the depth the entry would have: at size 32 a
// folder 32 levels down is entered, at 33 none is.
bool may_enter(const Listed& e, const Ancestors& ancestors) {
  return ancestors.size() <= static_cast<std::size_t>(max_search_depth) && std::ranges::find(ancestors, e.id) == ancestors.end();
}

std::optional<FolderId> id_of(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

std::optional<fs::path> find_bin(const fs::path& folder, Ancestors& ancestors) {
  const std::vector<Listed> entries = list_sorted(folder);
  for (const Listed& e : entries) {
    if (e.is_file && has_bin_extension(e.path)) return e.path;
  }
  for (const Listed& e : entries) {
    if (!e.is_folder || is_coreml_name(e.path) || !may_enter(e, ancestors)) continue;
    ancestors.push_back(e.id);
    auto found = find_bin(e.path, ancestors);
    // Taken off again so that only the current route counts: a folder that is also reachable
    // through a sibling link can be searched there too.
    ancestors.pop_back();
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> find_coreml(const fs::path& folder, Ancestors& ancestors) {
  for (const Listed& e : list_sorted(folder)) {
    if (!e.is_folder) continue;
    if (is_coreml_name(e.path)) return e.path;
    if (!may_enter(e, ancestors)) continue;
    ancestors.push_back(e.id);
    auto found = find_coreml(e.path, ancestors);
    ancestors.pop_back();
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> model_bin_find(const fs::path& folder) {
  const auto start = id_of(folder);
  if (!start) return std::nullopt;
  Ancestors ancestors{*start};
  return find_bin(folder, ancestors);
}

std::optional<fs::path> coreml_dir_find(const fs::path& folder) {
  const auto start = id_of(folder);
  if (!start) return std::nullopt;
  Ancestors ancestors{*start};
  return find_coreml(folder, ancestors);
}

}  // namespace tavro::model_download
