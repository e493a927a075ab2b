/*
 * Picks the path of the ffmpeg executable. program_ffmpeg_lookup collects the folders known to
 * this build and process; ffmpeg_locate decides from that struct alone, so a caller can pass other
 * folders. A folder that is not set skips its step, and the last choice is returned without a
 * check that it exists.
 */
#include "audio/ffmpeg_lookup.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "base/white_space.h"
#include "json/parse.h"
#include "platform/exe_dir.h"

namespace tavro::audio {
namespace {

constexpr const char* kBesideExecutable = "plugins/ffmpeg/ffmpeg";

// The error_code overload does not throw for a file system error: a path that cannot be examined
// counts as absent. Links are followed, so a dangling one is absent too.
bool present(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// The configured path of step 1, or none.
std::optional<std::filesystem::path> configured(const std::filesystem::path& root) {
  std::ifstream in(root / "local-transcription.config.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::string_view rest = text;
  while (rest.starts_with(bom)) rest.remove_prefix(bom.size());
  auto document = json::parse_value(rest);
  if (!document) return std::nullopt;
  // Each find runs only if the one before found something, so the single test of path covers a
  // member missing at any level.
  const json::Value* libraries = document->find("nativeLibraries");
  const json::Value* ffmpeg = libraries ? libraries->find("ffmpeg") : nullptr;
  const json::Value* path = ffmpeg ? ffmpeg->find("absolutePath") : nullptr;
  if (!path || !path->is_string()) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode_white_space(path->as_string());
  if (trimmed.empty()) return std::nullopt;
  std::filesystem::path candidate{std::string(trimmed)};
  if (candidate.is_relative()) candidate = root / candidate;
  return candidate;
}

}  // namespace

FfmpegLookup program_ffmpeg_lookup() {
  FfmpegLookup lookup;
#ifdef TAVRO_DEV_NATIVE_SOURCE_DIR
  lookup.native_dir = std::filesystem::path(TAVRO_DEV_NATIVE_SOURCE_DIR);
  const auto parent = lookup.native_dir->parent_path();
  // A relative path of one part, such as "native", has an empty parent; the folder itself then
  // serves as the root.
  lookup.source_root = parent.empty() ? *lookup.native_dir : parent;
#endif
  if (auto dir = platform::current_exe_dir()) lookup.exe_dir = std::move(*dir);
  return lookup;
}

std::filesystem::path ffmpeg_locate(const FfmpegLookup& lookup) {
  if (lookup.source_root) {
    if (auto candidate = configured(*lookup.source_root); candidate && present(*candidate)) return *candidate;
  }
  if (lookup.exe_dir) {
    if (auto beside = *lookup.exe_dir / kBesideExecutable; present(beside)) return beside;
  }
  if (lookup.native_dir) return *lookup.native_dir / kBesideExecutable;
  // With no folder known the path stays relative and depends on the working directory.
  return lookup.exe_dir ? *lookup.exe_dir / kBesideExecutable : std::filesystem::path(kBesideExecutable);
}

}  // namespace tavro::audio
