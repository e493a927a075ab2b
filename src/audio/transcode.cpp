#include "audio/transcode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "audio/audio_path.h"
#include "base/debug_text.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "platform/child_process.h"
#include "platform/confined_fs/confined_root.h"

namespace tavro::audio {
namespace {

using records::AudioTargetFormat;

std::string_view format_text(AudioTargetFormat format) { return format == AudioTargetFormat::mp3 ? "mp3" : "wav"; }

// The audio folder and the source's resolved path, once the target's
// folders are made. Every folder on the target's way is made and resolved
// inside the audio folder, so a link there that leads out of it is refused
// like a "..". ffmpeg opens what it is given afresh: it gets the source's
// resolved path, checked to lie inside the audio folder.
struct Places {
  platform::ConfinedRoot audio_folder;
  std::filesystem::path source;
};

std::expected<Places, std::string> resolve_places(const std::filesystem::path& app_data_dir,
                                                  const records::TranscodeAudioInput& input,
                                                  const std::filesystem::path& source,
                                                  const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_directories(app_data_dir / "audio", error);
  if (error) return std::unexpected("Failed to create target dir: " + base::os_error_text(error));
  auto folder = open_audio_folder(app_data_dir);
  if (!folder) return std::unexpected("Failed to create target dir: " + base::os_error_text(folder.error()));
  if (auto made = folder->make_directory(target.parent_path(), /*parents=*/true); !made) {
    if (made.error() == platform::ConfinedError::outside_root)
      return std::unexpected(invalid_audio_path(input.target_path));
    return std::unexpected("Failed to create target dir: " + base::os_error_text(made.error()));
  }
  auto source_file = folder->confined_path(source);
  if (!source_file) {
    if (source_file.error() == platform::ConfinedError::outside_root)
      return std::unexpected(invalid_audio_path(input.source_path));
    return std::unexpected("Source audio does not exist: " + base::shown_text(input.source_path));
  }
  // Anything that exists passes, a folder included.
  const auto source_status = std::filesystem::status(*source_file, error);
  if (error || source_status.type() == std::filesystem::file_type::not_found)
    return std::unexpected("Source audio does not exist: " + base::shown_text(input.source_path));
  return Places{std::move(*folder), std::move(*source_file)};
}

}  // namespace

std::vector<std::string> ffmpeg_arguments(const records::TranscodeAudioInput& input,
                                          const std::filesystem::path& source, const std::filesystem::path& output) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-vn"};
  if (input.target_format == AudioTargetFormat::mp3) {
    args.insert(args.end(), {"-codec:a", "libmp3lame", "-b:a", "128k"});
  } else {
    args.insert(args.end(), {"-acodec", "pcm_s16le"});
  }
  if (input.sample_rate) args.insert(args.end(), {"-ar", std::to_string(*input.sample_rate)});
  if (input.channels) args.insert(args.end(), {"-ac", std::to_string(*input.channels)});
  args.insert(args.end(), {"-f", std::string(format_text(input.target_format)), output.string()});
  return args;
}

std::filesystem::path transcode_temporary_path(const std::filesystem::path& target, AudioTargetFormat format) {
  // std::filesystem already treats a leading dot alone as no extension.
  std::filesystem::path temporary = target;
  const std::string extension = std::string(format_text(format)) + ".tmp";
  if (target.filename().has_extension()) {
    temporary.replace_extension(extension);
  } else {
    temporary += "." + extension;
  }
  return temporary;
}

std::expected<records::TranscodeAudioResult, std::string> ffmpeg_transcode_task(
    const std::filesystem::path& app_data_dir, const records::TranscodeAudioInput& input,
    const std::filesystem::path& ffmpeg) {
  auto source = app_data_audio_path(app_data_dir, input.source_path);
  if (!source) return std::unexpected(source.error());
  auto target = app_data_audio_path(app_data_dir, input.target_path);
  if (!target) return std::unexpected(target.error());

  auto places = resolve_places(app_data_dir, input, *source, *target);
  if (!places) return std::unexpected(places.error());
  const platform::ConfinedRoot& folder = places->audio_folder;

  // The temporary name is fixed, so whatever was left under it (a file of
  // an earlier run, or a link) is removed as itself, never followed; the
  // file is then made anew, exclusively and never through a link, in the
  // folder resolved here, and ffmpeg writes to that open file through
  // /dev/fd: a link planted at the name later leads its writes nowhere. A
  // regular file reopened there can be sought, as the WAV header's sizes
  // and the MP3 frame index written at the end need.
  const auto temporary = transcode_temporary_path(*target, input.target_format);
  auto entry = folder.open_entry(temporary);
  if (!entry) return std::unexpected("Failed to create target dir: " + base::os_error_text(entry.error()));
  const int held = entry->folder.get();
  ::unlinkat(held, entry->name.c_str(), 0);
  auto output = platform::ConfinedRoot::open_for_writing_at(held, entry->name, platform::WriteMode::exclusive);
  if (!output) return std::unexpected("Failed to create target dir: " + base::os_error_text(output.error()));
  struct stat created {};
  if (::fstat(output->get(), &created) != 0)
    return std::unexpected("Failed to create target dir: " + base::last_os_error_text());
  // Only the file made here, never one that took its name meanwhile.
  auto still_ours = [&] {
    struct stat now {};
    return ::fstatat(held, entry->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == created.st_dev &&
           now.st_ino == created.st_ino;
  };
  auto remove_temporary = [&] {
    if (still_ours()) ::unlinkat(held, entry->name.c_str(), 0);
  };

  const std::string handed = "/dev/fd/" + std::to_string(platform::kHandedDescriptor);
  auto run = platform::run_process(ffmpeg, ffmpeg_arguments(input, places->source, handed), output->get());
  if (!run) {
    remove_temporary();
    return std::unexpected("Failed to run ffmpeg: " + run.error());
  }
  const bool exited_cleanly = WIFEXITED(run->wait_status) && WEXITSTATUS(run->wait_status) == 0;
  if (!exited_cleanly) {
    const std::string text = base::utf8_lossy(run->standard_error);
    const std::string_view trimmed = base::trim_unicode_white_space(text);
    remove_temporary();
    return std::unexpected("Audio transcode failed: " + (trimmed.empty() ? platform::exit_status_text(run->wait_status)
                                                                         : std::string(trimmed)));
  }

  struct stat metadata {};
  if (::fstat(output->get(), &metadata) != 0) {
    remove_temporary();
    return std::unexpected("Failed to read converted audio metadata: " + base::last_os_error_text());
  }
  const auto bytes = static_cast<std::uint64_t>(metadata.st_size);
  if (bytes == 0) {
    remove_temporary();
    return std::unexpected(std::string("Converted audio is empty"));
  }
  // Durable before it takes the target's name; renameat(2) then replaces an
  // existing target (a link too, never followed) in one step, so the old
  // file stays readable until the new one takes its name.
  if (::fsync(output->get()) != 0)
    return std::unexpected("Failed to move converted audio into cache: " + base::last_os_error_text());
  if (!still_ours())
    return std::unexpected("Failed to move converted audio into cache: " +
                           base::os_error_text(EEXIST));
  const std::string target_name = target->filename().string();
  if (::renameat(held, entry->name.c_str(), held, target_name.c_str()) != 0)
    return std::unexpected("Failed to move converted audio into cache: " + base::last_os_error_text());
  return records::TranscodeAudioResult{input.target_path, bytes};
}

}  // namespace tavro::audio
