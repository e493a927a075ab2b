/*
 * Fills the two configuration records with their defaults and reduces either one to the request
 * the engine setup works from. A caller fills a record, changes what it wants and creates an
 * engine or a stream, and only then is the request drawn from it. The request borrows the record's
 * text pointers, so the record's texts must outlive it.
 */
#include "config_defaults.h"

namespace vantor {

void fill_config_defaults(VantorConfig& cfg) {
  // The reset must come first, since it would wipe the values set below. Texts such as the model
  // path stay null, meaning not given.
  cfg = VantorConfig{};
  // vantor_init refuses a record whose size differs from this.
  cfg.struct_size = VANTOR_CONFIG_SIZE;
  cfg.struct_version = VANTOR_ABI_VERSION;
  cfg.num_speakers = -1;  // find out
  cfg.speaker_post = 1;
  cfg.punctuation_threads = 1;
  cfg.punctuation_onnx_provider = "cpu";
}

void fill_stream_config_defaults(VantorStreamConfig& cfg) {
  cfg = VantorStreamConfig{};
  cfg.engine = "whisper";
  cfg.provider = "cpu";
  cfg.num_threads = 1;
  cfg.decoding_method = "greedy_search";
  cfg.max_active_paths = 4;
  cfg.sample_rate = 16000;
  cfg.feature_dim = 80;
  cfg.enable_endpoint = 1;
  cfg.rule1_min_trailing_silence = 2.4f;
  cfg.rule2_min_trailing_silence = 1.2f;
  cfg.rule3_min_utterance_length = 20.0f;
  cfg.whisper_max_tokens = 128;
  cfg.whisper_temperature_inc = 0.2f;
  cfg.vad_threshold = 0.5f;
  cfg.vad_min_speech_ms = 30;
  cfg.vad_min_silence_ms = 400;
  cfg.vad_speech_pad_ms = 100;
  cfg.vad_samples_overlap = 0.5f;
  cfg.vad_max_speech_duration_s = 20.0f;
  cfg.qwen3_max_total_len = 512;
  cfg.qwen3_max_new_tokens = 128;
  cfg.qwen3_temperature = 1.0f;
  cfg.qwen3_top_p = 1.0f;
  cfg.async_buffer_capacity_ms = 5000;
  cfg.partial_decode_policy = "interval";
  cfg.partial_decode_interval_ms = 500;
  cfg.partial_decode_backlog_ms = 2000;
}

EngineRequest engine_request_from(const VantorConfig& cfg) {
  EngineRequest r;
  r.model_path = cfg.whisper_model_path;
  r.language = cfg.language;
  r.vad_model_path = cfg.vad_model_path;
  r.segmentation_model_path = cfg.segmentation_model_path;
  r.embedding_model_path = cfg.embedding_model_path;
  r.punctuation_model_path = cfg.punctuation_model_path;
  r.enable_punctuation = cfg.enable_punctuation != 0;
  r.num_speakers = cfg.num_speakers;
  r.speaker_post = cfg.speaker_post != 0;
  return r;
}

// Speaker count, speaker post-processing and punctuation are not taken from a stream's record, so
// the request keeps its own defaults for them.
EngineRequest engine_request_from(const VantorStreamConfig& cfg) {
  EngineRequest r;
  r.model_path = cfg.whisper_model_path;
  r.language = cfg.language;
  r.vad_model_path = cfg.vad_model_path;
  // The reset leaves enable_vad at zero, so a default stream needs no voice activity model.
  r.require_vad_model = cfg.enable_vad != 0;
  r.streaming = true;
  return r;
}

}  // namespace vantor
