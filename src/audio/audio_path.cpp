#include "audio/audio_path.h"

#include <algorithm>
#include <vector>

namespace tavro::audio {
namespace {

std::string rejected(std::string_view text) { return "Invalid AppData audio path: " + std::string(text); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_audio_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view relative) {
  if (relative.empty() || is_separator(relative.front()) || has_drive_prefix(relative) ||
      relative.find('\0') != std::string_view::npos)
    return std::unexpected(rejected(relative));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  bool first = true;
  for (std::string_view part : parts) {
    if (first) {
      if (part != "audio") return std::unexpected(rejected(relative));
      first = false;
      continue;
    }
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(rejected(relative));
  }
  std::string joined(relative);
  std::replace(joined.begin(), joined.end(), '\\', '/');
  return app_data_dir / joined;
}

std::expected<std::filesystem::path, std::string> recording_file_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view path) {
  const std::filesystem::path given{std::string(path)};
  if (!given.is_absolute() || path.find('\0') != std::string_view::npos) return std::unexpected(rejected(path));
  for (const auto& part : given) {
    if (part == "..") return std::unexpected(rejected(path));
  }
  const auto file = given.lexically_normal();
  const auto folder = (app_data_dir / "audio").lexically_normal();
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    // A trailing separator of the folder ends its normal form with an empty part.
    if (d->empty()) break;
    if (f == file.end() || *f != *d) return std::unexpected(rejected(path));
  }
  // Something must follow the folder: the file's own name at least.
  if (f == file.end() || f->empty()) return std::unexpected(rejected(path));
  return file;
}

}  // namespace tavro::audio
