#include "audio/transcode.h"

#include <sys/wait.h>

#include <system_error>

#include "audio/audio_path.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "platform/child_process.h"

namespace tavro::audio {
namespace {

using records::AudioTargetFormat;

std::string_view format_text(AudioTargetFormat format) { return format == AudioTargetFormat::mp3 ? "mp3" : "wav"; }

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::vector<std::string> ffmpeg_arguments(const records::TranscodeAudioInput& input,
                                          const std::filesystem::path& source, const std::filesystem::path& temporary) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-vn"};
  if (input.target_format == AudioTargetFormat::mp3) {
    args.insert(args.end(), {"-codec:a", "libmp3lame", "-b:a", "128k"});
  } else {
    args.insert(args.end(), {"-acodec", "pcm_s16le"});
  }
  if (input.sample_rate) args.insert(args.end(), {"-ar", std::to_string(*input.sample_rate)});
  if (input.channels) args.insert(args.end(), {"-ac", std::to_string(*input.channels)});
  args.insert(args.end(), {"-f", std::string(format_text(input.target_format)), temporary.string()});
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

  std::error_code error;
  std::filesystem::create_directories(target->parent_path(), error);
  if (error) return std::unexpected("Failed to create target dir: " + base::os_error_text(error));
  // Anything that exists passes, a folder included.
  const auto source_status = std::filesystem::status(*source, error);
  if (error || source_status.type() == std::filesystem::file_type::not_found)
    return std::unexpected("Source audio does not exist: " + input.source_path);

  const auto temporary = transcode_temporary_path(*target, input.target_format);
  remove_quietly(temporary);
  auto run = platform::run_process(ffmpeg, ffmpeg_arguments(input, *source, temporary));
  if (!run) return std::unexpected("Failed to run ffmpeg: " + run.error());
  const bool exited_cleanly = WIFEXITED(run->wait_status) && WEXITSTATUS(run->wait_status) == 0;
  if (!exited_cleanly) {
    const std::string text = base::utf8_lossy(run->standard_error);
    const std::string_view trimmed = base::trim_unicode_white_space(text);
    remove_quietly(temporary);
    return std::unexpected("Audio transcode failed: " + (trimmed.empty() ? platform::exit_status_text(run->wait_status)
                                                                         : std::string(trimmed)));
  }

  const auto bytes = std::filesystem::file_size(temporary, error);
  if (error) return std::unexpected("Failed to read converted audio metadata: " + base::os_error_text(error));
  if (bytes == 0) {
    remove_quietly(temporary);
    return std::unexpected(std::string("Converted audio is empty"));
  }
  // rename(2) replaces an existing target in one step, so the old file
  // stays readable until the new one takes its name.
  std::filesystem::rename(temporary, *target, error);
  if (error) return std::unexpected("Failed to move converted audio into cache: " + base::os_error_text(error));
  return records::TranscodeAudioResult{input.target_path, bytes};
}

}  // namespace tavro::audio
