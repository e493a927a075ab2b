/*
 * Decides whether a path may be used for audio, first by its text and then by the folders it
 * passes through. app_data_audio_path judges relative text and recording_file_path absolute text,
 * both without touching the disk; recording_file runs the latter, then opens the audio folder and
 * resolves the file in it. Refusals quote the caller's text unchanged.
 */
#include "audio/audio_path.h"

#include <algorithm>
#include <vector>

#include "base/os_error.h"

namespace tavro::audio {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

std::string invalid_audio_path(std::string_view text) { return "Invalid AppData audio path: " + std::string(text); }

std::expected<std::filesystem::path, std::string> app_data_audio_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view relative) {
  // A NUL byte is refused because system calls that take C strings would stop there and see a
  // shorter path than the one checked.
  if (relative.empty() || is_separator(relative.front()) || has_drive_prefix(relative) ||
      relative.find('\0') != std::string_view::npos)
    return std::unexpected(invalid_audio_path(relative));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes size() so that a trailing separator yields a last empty part: "audio/"
  // gives "audio" and "", then start becomes 7 and the loop ends.
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  bool first = true;
  for (std::string_view part : parts) {
    if (first) {
      if (part != "audio") return std::unexpected(invalid_audio_path(relative));
      first = false;
      continue;
    }
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(invalid_audio_path(relative));
  }
  // Only the separators change: doubled ones and "." parts stay in the result.
  std::string joined(relative);
  std::replace(joined.begin(), joined.end(), '\\', '/');
  return app_data_dir / joined;
}

std::expected<std::filesystem::path, std::string> recording_file_path(const std::filesystem::path& app_data_dir,
                                                                      std::string_view path) {
  const std::filesystem::path given{std::string(path)};
  if (!given.is_absolute() || path.find('\0') != std::string_view::npos)
    return std::unexpected(invalid_audio_path(path));
  // Must run before normalising, which would fold "/data/app/audio/x/../rec.wav" to
  // "/data/app/audio/rec.wav" and hide the "..".
  for (const auto& part : given) {
    if (part == "..") return std::unexpected(invalid_audio_path(path));
  }
  const auto file = given.lexically_normal();
  const auto folder = (app_data_dir / "audio").lexically_normal();
  auto f = file.begin();
  // Compares whole parts, not characters, so "/data/app/audiobook/rec.wav" fails at "audiobook"
  // against "audio" although the text begins alike.
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    // A trailing separator of the folder ends its normal form with an empty part.
    if (d->empty()) break;
    if (f == file.end() || *f != *d) return std::unexpected(invalid_audio_path(path));
  }
  // Something must follow the folder: the file's own name at least.
  if (f == file.end() || f->empty()) return std::unexpected(invalid_audio_path(path));
  return file;
}

std::expected<platform::ConfinedRoot, std::error_code> open_audio_folder(const std::filesystem::path& app_data_dir) {
  return platform::ConfinedRoot::open(app_data_dir / "audio");
}

std::expected<RecordingFile, std::string> recording_file(const std::filesystem::path& app_data_dir,
                                                         std::string_view path) {
  auto file = recording_file_path(app_data_dir, path);
  if (!file) return std::unexpected(file.error());
  auto folder = open_audio_folder(app_data_dir);
  if (!folder) return std::unexpected(base::os_error_text(folder.error()));
  // Only the outcome matters: the entry is dropped after this test, and outside_root gets the
  // refusal text instead of a system error.
  if (auto entry = folder->open_entry(*file); !entry) {
    if (entry.error() == platform::ConfinedError::outside_root) return std::unexpected(invalid_audio_path(path));
    return std::unexpected(base::os_error_text(entry.error()));
  }
  return RecordingFile{std::move(*folder), std::move(*file)};
}

}  // namespace tavro::audio
