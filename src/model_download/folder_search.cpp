#include "model_download/folder_search.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;

struct Listed {
  fs::path path;
  bool is_file = false;
  bool is_folder = false;
};

std::vector<Listed> list_sorted(const fs::path& folder) {
  std::vector<Listed> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return out;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code status_error;
    const fs::file_status status = fs::status(it->path(), status_error);  // links followed
    if (status_error) continue;
    out.push_back({it->path(), fs::is_regular_file(status), fs::is_directory(status)});
  }
  std::ranges::sort(out, [](const Listed& a, const Listed& b) { return a.path.native() < b.path.native(); });
  return out;
}

bool has_bin_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(extension[0]) == 'b' && lower(extension[1]) == 'i' && lower(extension[2]) == 'n';
}

bool is_coreml_name(const fs::path& path) { return path.filename().native().ends_with(".mlmodelc"); }

std::optional<fs::path> find_bin(const fs::path& folder, int depth) {
  const std::vector<Listed> entries = list_sorted(folder);
  for (const Listed& e : entries) {
    if (e.is_file && has_bin_extension(e.path)) return e.path;
  }
  if (depth >= max_search_depth) return std::nullopt;
  for (const Listed& e : entries) {
    if (!e.is_folder || is_coreml_name(e.path)) continue;
    if (auto found = find_bin(e.path, depth + 1)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> find_coreml(const fs::path& folder, int depth) {
  for (const Listed& e : list_sorted(folder)) {
    if (!e.is_folder) continue;
    if (is_coreml_name(e.path)) return e.path;
    if (depth >= max_search_depth) continue;
    if (auto found = find_coreml(e.path, depth + 1)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> model_bin_find(const fs::path& folder) { return find_bin(folder, 0); }

std::optional<fs::path> coreml_dir_find(const fs::path& folder) { return find_coreml(folder, 0); }

}  // namespace tavro::model_download
