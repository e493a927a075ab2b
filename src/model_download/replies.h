// The replies of the model commands and the payload of the progress event,
// with their JSON forms: one compact object, keys in the fixed order below,
// null for a value that is none. Writing cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavro::model_download {

// "download_transcription_model".
struct TranscriptionModelDownloadResult {
  std::string model_id;
  std::string model_dir;
  std::string whisper_model_path;
  std::optional<std::string> core_ml_model_dir;
  std::uint64_t completed_at = 0;  // Unix milliseconds
  std::uint64_t bytes = 0;

  friend bool operator==(const TranscriptionModelDownloadResult&, const TranscriptionModelDownloadResult&) = default;
};

// "get_transcription_model_file_state".
struct TranscriptionModelFileState {
  std::string model_id;
  std::string model_dir;
  bool downloaded = false;
  bool has_complete_marker = false;
  std::optional<std::string> whisper_model_path;
  std::optional<std::string> core_ml_model_dir;
  std::optional<std::string> absolute_whisper_model_path;
  std::optional<std::string> absolute_core_ml_model_dir;
  std::optional<std::uint64_t> completed_at;
  std::optional<std::uint64_t> bytes;

  friend bool operator==(const TranscriptionModelFileState&, const TranscriptionModelFileState&) = default;
};

// "model-download-progress".
struct ModelDownloadProgress {
  std::string model_id;
  std::uint64_t received_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  // min(1, received / total) when the total is known and not 0, else 0.
  double progress() const;
};

inline constexpr std::string_view progress_event = "model-download-progress";

std::string write_download_result(const TranscriptionModelDownloadResult& result);
std::string write_file_state(const TranscriptionModelFileState& state);
std::string write_progress(const ModelDownloadProgress& progress);

}  // namespace tavro::model_download
