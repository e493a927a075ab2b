/*
 * Maps the JSON forms of the four audio and model command inputs onto their records. Each
 * RecordSchema specialization lists a record's keys and the members they fill, and the reader
 * functions hand the value to json::read_as, which works from that table. The specializations have
 * to stand before the readers, because read_as needs them when it is instantiated there.
 */
#include "records/audio_model_inputs.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::TranscodeAudioInput> {
  using R = records::TranscodeAudioInput;
  // This name is shown to callers in error texts, such as "expected struct TranscodeAudioInput".
  static constexpr std::string_view name = "TranscodeAudioInput";
  // The order is part of the format: an array is matched by position, as in
  // [null,null,"a.wav","a.mp3","mp3"], and the first absent required field in this order is the
  // one reported. Moving a line changes both.
  static constexpr auto fields = std::tuple{
      optional_field("channels", &R::channels),
      optional_field("sampleRate", &R::sample_rate),
      required_field("sourcePath", &R::source_path),
      required_field("targetPath", &R::target_path),
      required_field("targetFormat", &R::target_format),
  };
};

template <>
struct RecordSchema<records::DownloadTranscriptionModelInput> {
  using R = records::DownloadTranscriptionModelInput;
  static constexpr std::string_view name = "DownloadTranscriptionModelInput";
  // `headers` is required although it may be empty: {} is accepted, a missing key is not. Only
  // archiveSha256 may be left out or null in an object.
  static constexpr auto fields = std::tuple{
      required_field("modelId", &R::model_id),
      required_field("url", &R::url),
      required_field("headers", &R::headers),
      required_field("downloadName", &R::download_name),
      optional_field("archiveSha256", &R::archive_sha256),
  };
};

template <>
struct RecordSchema<records::GetTranscriptionModelFileStateInput> {
  using R = records::GetTranscriptionModelFileStateInput;
  static constexpr std::string_view name = "GetTranscriptionModelFileStateInput";
  // One field still means a record: {"modelId":"m1"} and ["m1"] are read, the bare string "m1" is
  // refused.
  static constexpr auto fields = std::tuple{required_field("modelId", &R::model_id)};
};

template <>
struct RecordSchema<records::CancelTranscriptionModelDownloadInput> {
  using R = records::CancelTranscriptionModelDownloadInput;
  static constexpr std::string_view name = "CancelTranscriptionModelDownloadInput";
  // Kept as a type of its own, so errors name the cancel input although its shape equals that of
  // the file state input.
  static constexpr auto fields = std::tuple{required_field("modelId", &R::model_id)};
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<TranscodeAudioInput, std::string> read_transcode_audio_input(const json::Value& value) {
  return json::read_as<TranscodeAudioInput>(value);
}

std::expected<DownloadTranscriptionModelInput, std::string> read_download_transcription_model_input(
    const json::Value& value) {
  return json::read_as<DownloadTranscriptionModelInput>(value);
}

std::expected<GetTranscriptionModelFileStateInput, std::string> read_get_transcription_model_file_state_input(
    const json::Value& value) {
  return json::read_as<GetTranscriptionModelFileStateInput>(value);
}

std::expected<CancelTranscriptionModelDownloadInput, std::string> read_cancel_transcription_model_download_input(
    const json::Value& value) {
  return json::read_as<CancelTranscriptionModelDownloadInput>(value);
}

}  // namespace tavro::records
