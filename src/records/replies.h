#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records that engine and service commands reply with. Each writer gives the
// command's reply: one compact JSON object holding every key in its fixed order,
// with null for an optional text that is none, a floating-point value that is not
// finite as null, and floating-point values in their shortest form with a fraction
// or an exponent. Writing cannot fail.
namespace tavro::records {

// "vantor_stream_get_result": the live stream's current result.
struct VantorStreamResult {
  std::optional<std::string> text;
  std::optional<std::string> json;  // the engine's JSON detail, carried as one text
  bool is_final = false;
  bool is_endpoint = false;
  std::int32_t segment_id = 0;
};

// "vantor_process": one batch transcription; a failure is success false with the
// failure's message and code name, not an error reply.
struct VantorProcessResult {
  bool success = false;
  std::optional<std::string> data;
  std::optional<std::string> diarization;
  std::optional<std::string> error;
  std::optional<std::string> error_code;
};

// "vantor_stream_get_buffer_info": the counters of the stream's input buffer.
struct VantorStreamBufferInfo {
  bool enabled = false;
  std::int32_t capacity_ms = 0;
  std::int32_t queued_audio_ms = 0;
  std::int32_t pending_audio_ms = 0;
  std::int32_t high_watermark_ms = 0;
  std::int64_t oldest_pending_age_ms = 0;
  std::int64_t max_pending_age_ms = 0;
  bool worker_busy = false;
  std::int32_t accept_waiters = 0;
  std::uint64_t accepted_samples = 0;
  std::uint64_t processed_samples = 0;
  std::uint64_t result_sequence = 0;
  std::uint64_t accept_block_count = 0;
  double accept_blocked_ms = 0;
  double processing_ms = 0;
  std::int32_t last_error = 0;
};

// "get_transcription_runtime_resources": the runtime model folder and the
// four model files in it.
struct TranscriptionRuntimeResources {
  std::string runtime_models_dir;
  std::string vad_model_path;
  std::string segmentation_model_path;
  std::string embedding_model_path;
  std::string punctuation_model_path;
};

// "start_google_oauth_loopback": the started sign-in listener.
struct GoogleOAuthLoopbackStart {
  std::string redirect_uri;
  std::string request_id;
};

// "check_network_connectivity": the outcome of one check.
struct NetworkConnectivityResult {
  bool online = false;
  unsigned __int128 checked_at = 0;  // Unix milliseconds
  std::optional<std::string> successful_probe;
  std::vector<std::string> attempted;
  std::optional<std::string> error;
};

// "transcode_audio": the converted file, named as the caller named it.
struct TranscodeAudioResult {
  std::string target_path;
  std::uint64_t bytes = 0;
};

std::string write_vantor_stream_result(VantorStreamResult result);
std::string write_vantor_process_result(VantorProcessResult result);
std::string write_vantor_stream_buffer_info(VantorStreamBufferInfo info);
std::string write_transcription_runtime_resources(TranscriptionRuntimeResources resources);
std::string write_google_oauth_loopback_start(GoogleOAuthLoopbackStart start);
std::string write_network_connectivity_result(NetworkConnectivityResult result);
std::string write_transcode_audio_result(TranscodeAudioResult result);

}  // namespace tavro::records
