// Audio conversion with ffmpeg: one audio file under the application data
// folder's "audio" tree into a 16-bit PCM WAV file or an MP3 file, as
// "transcode_audio" asks. Nothing here logs or reports.
//
// Guaranteed: both paths obey both halves of the audio path rule
// (audio_path.h): a folder on the way whose link leads out of the audio
// folder is refused with the rule's text, and the target's folders are made
// inside it. ffmpeg is started by its absolute path with an argument vector,
// never through a shell, with an empty standard input, and is given the
// source's resolved path; it writes a temporary file beside the target
// ("<name>.wav.tmp" / "<name>.mp3.tmp", by the target format; whatever was
// left under that name, a link included, is removed first, never followed),
// which this side creates exclusively (never through a link) and hands to
// ffmpeg open, as "/dev/fd/3", so ffmpeg's writes reach that file whatever
// takes its name meanwhile. The file is made durable and replaces the target
// by one rename only when ffmpeg succeeded, the file is not empty and still
// holds its name, so an existing target stays as it was until then. Failures
// give the texts "Invalid AppData audio path: {}", "Failed to create target
// dir: {}", "Source audio does not exist: {}", "Failed to run ffmpeg: {}",
// "Audio transcode failed: {}", "Failed to read converted audio metadata:
// {}", "Converted audio is empty", "Failed to move converted audio into
// cache: {}".
// Threads: any; a conversion blocks until ffmpeg ends (the command runs it
// on the blocking pool). Two conversions to the same target at once share a
// temporary path: the later one's start takes the name from the earlier,
// which then fails rather than moving the other's file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "records/audio_model_inputs.h"
#include "records/replies.h"

namespace tavro::audio {

// ffmpeg's arguments after the executable, in order; `output` is where it
// writes.
std::vector<std::string> ffmpeg_arguments(const records::TranscodeAudioInput& input,
                                          const std::filesystem::path& source, const std::filesystem::path& output);

// The temporary file of a conversion to `target`: its extension replaced
// by the format's ("wav" or "mp3") followed by ".tmp"; a name without an
// extension (no dot, or only a leading one) gets ".wav.tmp" appended.
std::filesystem::path transcode_temporary_path(const std::filesystem::path& target, records::AudioTargetFormat format);

// The whole conversion, with `ffmpeg` as the executable to start.
std::expected<records::TranscodeAudioResult, std::string> ffmpeg_transcode_task(
    const std::filesystem::path& app_data_dir, const records::TranscodeAudioInput& input,
    const std::filesystem::path& ffmpeg);

}  // namespace tavro::audio
