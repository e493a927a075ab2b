// Finding the ffmpeg executable for a conversion, anew on every conversion:
//   1. development builds only: the "/nativeLibraries/ffmpeg" "/absolutePath"
//      text of "local-transcription.config.json" in the source tree's root
//      (relative paths from that root), when that path exists;
//   2. "plugins/ffmpeg/ffmpeg" beside the running executable (the build
//      links Debian's ffmpeg there), when it exists;
//   3. development builds: "plugins/ffmpeg/ffmpeg" in the native source
//      folder; other builds: the path of step 2; taken whether it exists or
//      not (starting it then fails with the system's text).
// The installed program never looks into a source tree: those steps exist
// only when the build option TAVRO_DEV_SOURCE_LOOKUP is on.
//
// Guaranteed: never fails; a configuration that cannot be read, is not JSON
// or lacks the member passes silently to the next step.
// Threads: any (reads files and /proc/self/exe).
#pragma once

#include <filesystem>
#include <optional>

namespace tavro::audio {

struct FfmpegLookup {
  // The source tree's root (where the configuration file lies); none outside
  // development builds.
  std::optional<std::filesystem::path> source_root;
  // The native project's source folder; none outside development builds.
  std::optional<std::filesystem::path> native_dir;
  // The running executable's folder, when it can be found.
  std::optional<std::filesystem::path> exe_dir;
};

// The places of this build and this process.
FfmpegLookup program_ffmpeg_lookup();

std::filesystem::path ffmpeg_locate(const FfmpegLookup& lookup);
inline std::filesystem::path ffmpeg_locate() { return ffmpeg_locate(program_ffmpeg_lookup()); }

}  // namespace tavro::audio
