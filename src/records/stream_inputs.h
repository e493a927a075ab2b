#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/init_config.h"

namespace tavro::records {

// The argument `config` of "vantor_stream_create": the back end that serves the
// stream and the stream's own settings. Only `backend` is required; every other
// field is none when left out or null, in which case the engine's own default
// applies. No field has a range check: values pass to the engine as given.
struct StreamCreateConfig {
  BackendType backend = BackendType::cpu;
  std::optional<std::string> plugin_backend_dir;
  std::optional<std::string> engine;
  std::optional<std::string> tokens_path;
  std::optional<std::string> encoder_path;
  std::optional<std::string> decoder_path;
  std::optional<std::string> joiner_path;
  std::optional<std::string> provider;
  std::optional<std::int32_t> num_threads;
  std::optional<std::string> decoding_method;
  std::optional<std::int32_t> max_active_paths;
  std::optional<std::int32_t> sample_rate;
  std::optional<std::int32_t> feature_dim;
  std::optional<bool> enable_endpoint;
  std::optional<float> rule1_min_trailing_silence;
  std::optional<float> rule2_min_trailing_silence;
  std::optional<float> rule3_min_utterance_length;
  std::optional<std::string> whisper_model_path;
  std::optional<std::string> language;
  std::optional<bool> use_whisper_gpu;
  std::optional<std::int32_t> whisper_gpu_device;
  std::optional<std::int32_t> whisper_audio_ctx;
  std::optional<std::int32_t> whisper_max_tokens;
  std::optional<float> whisper_temperature;
  std::optional<float> whisper_temperature_inc;
  std::optional<bool> whisper_no_timestamps;
  std::optional<bool> whisper_single_segment;
  std::optional<bool> enable_vad;
  std::optional<std::string> vad_model_path;
  std::optional<float> vad_threshold;
  std::optional<std::int32_t> vad_min_speech_ms;
  std::optional<std::int32_t> vad_min_silence_ms;
  std::optional<std::int32_t> vad_speech_pad_ms;
  std::optional<float> vad_samples_overlap;
  std::optional<float> vad_max_speech_duration_s;
  std::optional<std::string> dolphin_model_path;
  std::optional<std::string> qwen3_conv_frontend_path;
  std::optional<std::string> qwen3_encoder_path;
  std::optional<std::string> qwen3_decoder_path;
  std::optional<std::string> qwen3_tokenizer_path;
  std::optional<std::string> qwen3_hotwords;
  std::optional<std::int32_t> qwen3_max_total_len;
  std::optional<std::int32_t> qwen3_max_new_tokens;
  std::optional<float> qwen3_temperature;
  std::optional<float> qwen3_top_p;
  std::optional<std::int32_t> qwen3_seed;
  std::optional<bool> enable_profiling;
  std::optional<std::int32_t> async_buffer_capacity_ms;
  std::optional<std::string> partial_decode_policy;
  std::optional<std::int32_t> partial_decode_interval_ms;
  std::optional<std::int32_t> partial_decode_backlog_ms;

  friend bool operator==(const StreamCreateConfig&, const StreamCreateConfig&) = default;
};

// One batch of audio for "vantor_stream_accept_waveform". `try_mode` true selects
// the engine's non-blocking accept.
struct StreamAcceptWaveformInput {
  std::int32_t sample_rate = 0;
  std::vector<float> samples;
  std::optional<bool> try_mode;

  friend bool operator==(const StreamAcceptWaveformInput&, const StreamAcceptWaveformInput&) = default;
};

// Value reading of the two records (object form, or an array holding every field
// at its position: 51 and 3 elements).
std::expected<StreamCreateConfig, std::string> read_stream_create_config(const json::Value& value);
std::expected<StreamAcceptWaveformInput, std::string> read_stream_accept_waveform_input(const json::Value& value);

}  // namespace tavro::records
