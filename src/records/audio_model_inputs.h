#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/enumeration.h"
#include "json/value.h"

// The inputs of "transcode_audio" and of the three model commands. The readers check
// shape and kinds only: paths and model ids are judged by the commands. The bridge
// hands each reader the member under the command's `input` key.
namespace tavro::records {

enum class AudioTargetFormat : std::uint8_t { wav, mp3 };

struct TranscodeAudioInput {
  std::optional<std::uint16_t> channels;
  std::optional<std::uint32_t> sample_rate;
  std::string source_path;
  std::string target_path;
  AudioTargetFormat target_format = AudioTargetFormat::wav;

  friend bool operator==(const TranscodeAudioInput&, const TranscodeAudioInput&) = default;
};

struct DownloadTranscriptionModelInput {
  std::string model_id;
  std::string url;
  std::unordered_map<std::string, std::string> headers;  // names kept exactly as given
  std::string download_name;
  std::optional<std::string> archive_sha256;

  friend bool operator==(const DownloadTranscriptionModelInput&, const DownloadTranscriptionModelInput&) = default;
};

struct GetTranscriptionModelFileStateInput {
  std::string model_id;

  friend bool operator==(const GetTranscriptionModelFileStateInput&,
                         const GetTranscriptionModelFileStateInput&) = default;
};

struct CancelTranscriptionModelDownloadInput {
  std::string model_id;

  friend bool operator==(const CancelTranscriptionModelDownloadInput&,
                         const CancelTranscriptionModelDownloadInput&) = default;
};

// Value reading of each input (object form, or an array holding every field at its
// position). Gives the record whole or the reason of the first fault.
std::expected<TranscodeAudioInput, std::string> read_transcode_audio_input(const json::Value& value);
std::expected<DownloadTranscriptionModelInput, std::string> read_download_transcription_model_input(
    const json::Value& value);
std::expected<GetTranscriptionModelFileStateInput, std::string> read_get_transcription_model_file_state_input(
    const json::Value& value);
std::expected<CancelTranscriptionModelDownloadInput, std::string> read_cancel_transcription_model_download_input(
    const json::Value& value);

}  // namespace tavro::records

template <>
struct tavro::json::EnumNames<tavro::records::AudioTargetFormat> {
  static constexpr std::array<std::string_view, 2> names{"wav", "mp3"};
};
