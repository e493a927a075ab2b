/*
 * Turns the command reply records into compact JSON. Each record has a field table that pairs its
 * keys with its members, and each writer hands its record to the codec, which finds the table by
 * the record's type. The tables therefore fix the key names and their order, while the member
 * types decide how the values look. The functions share no state and can be called in any order.
 */
#include "records/replies.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::VantorStreamResult> {
  using R = records::VantorStreamResult;
  static constexpr std::string_view name = "VantorStreamResult";
  // An optional text that is none keeps its key, as in "text":null, so the five keys are always
  // there. The detail in `json` is written as a string and not as a nested object: {"a":1} goes
  // out as "{\"a\":1}", and a receiver has to parse it a second time.
  static constexpr auto fields = std::tuple{
      optional_field("text", &R::text),
      optional_field("json", &R::json),
      required_field("isFinal", &R::is_final),
      required_field("isEndpoint", &R::is_endpoint),
      required_field("segmentId", &R::segment_id),
  };
};

template <>
struct RecordSchema<records::VantorProcessResult> {
  using R = records::VantorProcessResult;
  static constexpr std::string_view name = "VantorProcessResult";
  // Nothing here ties `success` to the other fields. Both outcomes write the same five keys, and
  // whoever fills the record decides which of them are null.
  static constexpr auto fields = std::tuple{
      required_field("success", &R::success),
      optional_field("data", &R::data),
      optional_field("diarization", &R::diarization),
      optional_field("error", &R::error),
      optional_field("errorCode", &R::error_code),
  };
};

template <>
struct RecordSchema<records::VantorStreamBufferInfo> {
  using R = records::VantorStreamBufferInfo;
  static constexpr std::string_view name = "VantorStreamBufferInfo";
  // Being required does not rule out null on output: the two floating-point times become null when
  // they are not finite. The 64-bit counters are written with all their digits, so a receiver that
  // holds numbers as doubles loses exactness above 2^53.
  static constexpr auto fields = std::tuple{
      required_field("enabled", &R::enabled),
      required_field("capacityMs", &R::capacity_ms),
      required_field("queuedAudioMs", &R::queued_audio_ms),
      required_field("pendingAudioMs", &R::pending_audio_ms),
      required_field("highWatermarkMs", &R::high_watermark_ms),
      required_field("oldestPendingAgeMs", &R::oldest_pending_age_ms),
      required_field("maxPendingAgeMs", &R::max_pending_age_ms),
      required_field("workerBusy", &R::worker_busy),
      required_field("acceptWaiters", &R::accept_waiters),
      required_field("acceptedSamples", &R::accepted_samples),
      required_field("processedSamples", &R::processed_samples),
      required_field("resultSequence", &R::result_sequence),
      required_field("acceptBlockCount", &R::accept_block_count),
      required_field("acceptBlockedMs", &R::accept_blocked_ms),
      required_field("processingMs", &R::processing_ms),
      required_field("lastError", &R::last_error),
  };
};

template <>
struct RecordSchema<records::TranscriptionRuntimeResources> {
  using R = records::TranscriptionRuntimeResources;
  static constexpr std::string_view name = "TranscriptionRuntimeResources";
  // These paths are plain strings, so one that was never filled in is written as "" and not as
  // null.
  static constexpr auto fields = std::tuple{
      required_field("runtimeModelsDir", &R::runtime_models_dir),
      required_field("vadModelPath", &R::vad_model_path),
      required_field("segmentationModelPath", &R::segmentation_model_path),
      required_field("embeddingModelPath", &R::embedding_model_path),
      required_field("punctuationModelPath", &R::punctuation_model_path),
  };
};

template <>
struct RecordSchema<records::GoogleOAuthLoopbackStart> {
  using R = records::GoogleOAuthLoopbackStart;
  static constexpr std::string_view name = "GoogleOAuthLoopbackStart";
  static constexpr auto fields = std::tuple{
      required_field("redirectUri", &R::redirect_uri),
      required_field("requestId", &R::request_id),
  };
};

template <>
struct RecordSchema<records::NetworkConnectivityResult> {
  using R = records::NetworkConnectivityResult;
  static constexpr std::string_view name = "NetworkConnectivityResult";
  // `checkedAt` is a 128-bit integer and is written as a plain number, even beyond 64 bits.
  // `attempted` is a list and not an optional value, so without probes it is [] and not null.
  static constexpr auto fields = std::tuple{
      required_field("online", &R::online),
      required_field("checkedAt", &R::checked_at),
      optional_field("successfulProbe", &R::successful_probe),
      required_field("attempted", &R::attempted),
      optional_field("error", &R::error),
  };
};

template <>
struct RecordSchema<records::TranscodeAudioResult> {
  using R = records::TranscodeAudioResult;
  static constexpr std::string_view name = "TranscodeAudioResult";
  // The path is escaped for JSON but not normalised: a backslash is doubled in the text, and
  // decoding gives back the same path.
  static constexpr auto fields = std::tuple{
      required_field("targetPath", &R::target_path),
      required_field("bytes", &R::bytes),
  };
};

}  // namespace tavro::json

namespace tavro::records {

// No layout is passed here or in the writers below, which gives the compact form; the marker
// file's writer asks for the pretty one.
std::string write_vantor_stream_result(VantorStreamResult result) { return json::write_as(result); }

std::string write_vantor_process_result(VantorProcessResult result) { return json::write_as(result); }

std::string write_vantor_stream_buffer_info(VantorStreamBufferInfo info) { return json::write_as(info); }

std::string write_transcription_runtime_resources(TranscriptionRuntimeResources resources) {
  return json::write_as(resources);
}

std::string write_google_oauth_loopback_start(GoogleOAuthLoopbackStart start) { return json::write_as(start); }

std::string write_network_connectivity_result(NetworkConnectivityResult result) { return json::write_as(result); }

std::string write_transcode_audio_result(TranscodeAudioResult result) { return json::write_as(result); }

}  // namespace tavro::records
