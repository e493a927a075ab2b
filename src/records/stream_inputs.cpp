/*
 * Turns JSON values into the settings of a new stream and into batches of audio samples. Two
 * RecordSchema specializations list the keys, the members they fill and whether they may be
 * absent; the two read functions hand the value to json::read_as with the matching record type. No
 * range or cross-field check is made here, so a config that reads without error may still hold
 * values that the engine cannot use.
 */
#include "records/stream_inputs.h"

#include "json/codec.h"

namespace tavro::json {

// The smallest accepted object is {"backend":"cpu"}. The member's own default is also cpu, yet it
// does not stand in for a missing key, since backend is required and {} is refused.
template <>
struct RecordSchema<records::StreamCreateConfig> {
  using R = records::StreamCreateConfig;
  static constexpr std::string_view name = "StreamCreateConfig";
  // Place in this tuple is also place in the array form: backend has index 0, numThreads 8 and
  // partialDecodeBacklogMs 50. A key inserted in the middle shifts the later positions, and an
  // added or removed key changes the required length of 51. Many neighbours share a type, so two
  // swapped member pointers would still compile and silently fill the wrong settings.
  static constexpr auto fields = std::tuple{
      required_field("backend", &R::backend),
      optional_field("pluginBackendDir", &R::plugin_backend_dir),
      optional_field("engine", &R::engine),
      optional_field("tokensPath", &R::tokens_path),
      optional_field("encoderPath", &R::encoder_path),
      optional_field("decoderPath", &R::decoder_path),
      optional_field("joinerPath", &R::joiner_path),
      optional_field("provider", &R::provider),
      optional_field("numThreads", &R::num_threads),
      optional_field("decodingMethod", &R::decoding_method),
      optional_field("maxActivePaths", &R::max_active_paths),
      optional_field("sampleRate", &R::sample_rate),
      optional_field("featureDim", &R::feature_dim),
      optional_field("enableEndpoint", &R::enable_endpoint),
      optional_field("rule1MinTrailingSilence", &R::rule1_min_trailing_silence),
      optional_field("rule2MinTrailingSilence", &R::rule2_min_trailing_silence),
      optional_field("rule3MinUtteranceLength", &R::rule3_min_utterance_length),
      optional_field("whisperModelPath", &R::whisper_model_path),
      optional_field("language", &R::language),
      optional_field("useWhisperGpu", &R::use_whisper_gpu),
      optional_field("whisperGpuDevice", &R::whisper_gpu_device),
      optional_field("whisperAudioCtx", &R::whisper_audio_ctx),
      optional_field("whisperMaxTokens", &R::whisper_max_tokens),
      optional_field("whisperTemperature", &R::whisper_temperature),
      optional_field("whisperTemperatureInc", &R::whisper_temperature_inc),
      optional_field("whisperNoTimestamps", &R::whisper_no_timestamps),
      optional_field("whisperSingleSegment", &R::whisper_single_segment),
      optional_field("enableVad", &R::enable_vad),
      optional_field("vadModelPath", &R::vad_model_path),
      optional_field("vadThreshold", &R::vad_threshold),
      optional_field("vadMinSpeechMs", &R::vad_min_speech_ms),
      optional_field("vadMinSilenceMs", &R::vad_min_silence_ms),
      optional_field("vadSpeechPadMs", &R::vad_speech_pad_ms),
      optional_field("vadSamplesOverlap", &R::vad_samples_overlap),
      optional_field("vadMaxSpeechDurationS", &R::vad_max_speech_duration_s),
      optional_field("dolphinModelPath", &R::dolphin_model_path),
      optional_field("qwen3ConvFrontendPath", &R::qwen3_conv_frontend_path),
      optional_field("qwen3EncoderPath", &R::qwen3_encoder_path),
      optional_field("qwen3DecoderPath", &R::qwen3_decoder_path),
      optional_field("qwen3TokenizerPath", &R::qwen3_tokenizer_path),
      optional_field("qwen3Hotwords", &R::qwen3_hotwords),
      optional_field("qwen3MaxTotalLen", &R::qwen3_max_total_len),
      optional_field("qwen3MaxNewTokens", &R::qwen3_max_new_tokens),
      optional_field("qwen3Temperature", &R::qwen3_temperature),
      optional_field("qwen3TopP", &R::qwen3_top_p),
      optional_field("qwen3Seed", &R::qwen3_seed),
      optional_field("enableProfiling", &R::enable_profiling),
      optional_field("asyncBufferCapacityMs", &R::async_buffer_capacity_ms),
      optional_field("partialDecodePolicy", &R::partial_decode_policy),
      optional_field("partialDecodeIntervalMs", &R::partial_decode_interval_ms),
      optional_field("partialDecodeBacklogMs", &R::partial_decode_backlog_ms),
  };
};

template <>
struct RecordSchema<records::StreamAcceptWaveformInput> {
  using R = records::StreamAcceptWaveformInput;
  static constexpr std::string_view name = "StreamAcceptWaveformInput";
  // With tryMode optional, the object form may drop it, but the array form must still carry three
  // elements, as in [16000,[0.5],null].
  static constexpr auto fields = std::tuple{
      required_field("sampleRate", &R::sample_rate),
      required_field("samples", &R::samples),
      optional_field("tryMode", &R::try_mode),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<StreamCreateConfig, std::string> read_stream_create_config(const json::Value& value) {
  return json::read_as<StreamCreateConfig>(value);
}

// Samples are read as f32 one by one, and whole numbers are accepted too: [0,1,-1,0.25] gives four
// floats. A single null or text among them fails the whole batch.
std::expected<StreamAcceptWaveformInput, std::string> read_stream_accept_waveform_input(const json::Value& value) {
  return json::read_as<StreamAcceptWaveformInput>(value);
}

}  // namespace tavro::records
