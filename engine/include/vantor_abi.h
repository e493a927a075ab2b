/*
 * The C interface of the transcription engine library (libvantor.so): the
 * records it exchanges with the program, the result codes and the 18 entry
 * points. The program never links the library; it loads it at run time and
 * resolves the entry points by name, so this header is the whole contract
 * between the two sides. Every size and offset below is fixed: the static
 * assertions stop a build whose layout drifts.
 *
 * Texts are NUL-terminated UTF-8 owned by the caller and valid for as long as
 * the caller keeps the record that points at them. Handles are opaque and
 * owned by the engine.
 *
 * Stale handles: a handle stays valid from the vantor_init or
 * vantor_stream_create that wrote it until its vantor_finalize or
 * vantor_stream_destroy. Any other value (a finalised or destroyed handle, a
 * batch handle given to a stream entry point or the other way round, null, a
 * pointer the engine never wrote) is never read through: the int32 entry
 * points return VANTOR_INVALID_PARAM for it, and vantor_finalize and
 * vantor_stream_destroy do nothing. No handle value is handed out twice.
 * Finalising a batch handle while vantor_run runs on it ends that run with
 * VANTOR_STOPPED; destroying a stream while vantor_stream_accept_waveform or
 * vantor_stream_process waits on it makes them return VANTOR_STOPPED. The
 * engine is released when the last of those calls returns.
 *
 * Limits on what the engine is given:
 * - Sample rates (audio files and vantor_stream_accept_waveform): 8000 to
 *   384000 Hz. A WAV file at another rate gives VANTOR_INVALID_AUDIO_FORMAT,
 *   an accept at another rate VANTOR_INVALID_PARAM.
 * - Paths: only regular files are read; a device, a pipe or a folder given as
 *   a model gives VANTOR_INVALID_MODEL, as audio VANTOR_READ_AUDIO. Of a model
 *   file only the first 64 KiB are read (a model file is a short manifest). An
 *   audio file is a RIFF/WAVE file or, beyond 4 GiB, an RF64 file (its "ds64"
 *   sizes); it is read a block at a time, so its length does not bound nor
 *   grow the memory a run takes.
 * - A stream's buffer holds at most async_buffer_capacity_ms of audio counted
 *   at 16 kHz, after conversion from the input rate. A blocking accept of a
 *   batch larger than that queues it in pieces as room appears; a trying
 *   accept of such a batch gives VANTOR_INVALID_PARAM, and one made while a
 *   blocking accept waits for room VANTOR_BUFFER_FULL.
 * - Input at another rate than 16 kHz goes through one band-limiting
 *   resampler per stream that is kept across accepts, so the samples queued
 *   do not depend on how the input is cut into batches; the last milliseconds
 *   of it are queued by vantor_stream_input_finished (or when the rate
 *   changes). Batch files are converted the same way.
 * - Stream float settings: NaN or infinity in any float field, or a trailing
 *   silence or utterance length (rule1/rule2/rule3) above 86400 seconds, makes
 *   vantor_stream_create return VANTOR_INVALID_PARAM.
 */
#ifndef VANTOR_ABI_H
#define VANTOR_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VANTOR_BUILDING_LIBRARY)
#define VANTOR_API __attribute__((visibility("default")))
#else
#define VANTOR_API
#endif

/* Result of every int32 entry point; any other nonzero value is a runtime error. */
typedef enum VantorResultCode {
  VANTOR_OK = 0,
  VANTOR_INVALID_PARAM = -1,
  VANTOR_INVALID_AUDIO = -2,
  VANTOR_INVALID_MODEL = -3,
  VANTOR_INVALID_AUDIO_FORMAT = -4,
  VANTOR_RUNTIME_ERROR = -5,
  VANTOR_READ_AUDIO = -6,
  VANTOR_STOPPED = -7,
  VANTOR_BUFFER_FULL = -8
} VantorResultCode;

/* Written by vantor_config_init into struct_size/struct_version. */
#define VANTOR_CONFIG_SIZE 312u
#define VANTOR_STREAM_BUFFER_INFO_SIZE 104u
#define VANTOR_ABI_VERSION 1u

/* Configuration of a batch engine (vantor_init). Fields marked "engine" are
 * the engine's own: vantor_config_init sets them and the program leaves them. */
typedef struct VantorConfig {
  uint32_t struct_size;                   /* 0   engine */
  uint32_t struct_version;                /* 4   engine */
  const char* whisper_model_path;         /* 8   */
  const char* reserved_16;                /* 16  engine */
  const char* segmentation_model_path;    /* 24  */
  const char* embedding_model_path;       /* 32  */
  const char* language;                   /* 40  */
  int32_t num_speakers;                   /* 48  */
  uint8_t reserved_52[28];                /* 52  engine */
  int32_t use_whisper_gpu;                /* 80  0 or 1 */
  uint8_t reserved_84[4];                 /* 84  engine */
  int32_t speaker_post;                   /* 88  0 or 1 */
  uint8_t reserved_92[84];                /* 92  engine */
  const char* vad_model_path;             /* 176 */
  uint8_t reserved_184[80];               /* 184 engine */
  const char* punctuation_model_path;     /* 264 */
  int32_t punctuation_threads;            /* 272 */
  uint8_t reserved_276[4];                /* 276 engine */
  const char* punctuation_onnx_provider;  /* 280 */
  int32_t enable_punctuation;             /* 288 0 or 1 */
  uint8_t reserved_292[20];               /* 292 engine */
} VantorConfig;

typedef struct VantorRunRequest {
  const char* audio_path; /* 0 */
  const char* json_path;  /* 8, may be null */
} VantorRunRequest;

/* Filled by vantor_run; the bytes belong to the engine until vantor_free_response. */
typedef struct VantorResponse {
  const char* data;          /* 0  */
  uint64_t data_size;        /* 8  */
  const char* diarization;   /* 16 */
  uint64_t diarization_size; /* 24 */
} VantorResponse;

/* Configuration of a stream (vantor_stream_create). The four padding words
 * are never written by the program. */
typedef struct VantorStreamConfig {
  const char* engine;                /* 0   */
  const char* tokens_path;           /* 8   */
  const char* encoder_path;          /* 16  */
  const char* decoder_path;          /* 24  */
  const char* joiner_path;           /* 32  */
  const char* provider;              /* 40  */
  int32_t num_threads;               /* 48  */
  uint32_t padding_52;               /* 52  */
  const char* decoding_method;       /* 56  */
  int32_t max_active_paths;          /* 64  */
  int32_t sample_rate;               /* 68  */
  int32_t feature_dim;               /* 72  */
  int32_t enable_endpoint;           /* 76  flag */
  float rule1_min_trailing_silence;  /* 80  */
  float rule2_min_trailing_silence;  /* 84  */
  float rule3_min_utterance_length;  /* 88  */
  uint32_t padding_92;               /* 92  */
  const char* whisper_model_path;    /* 96  */
  const char* language;              /* 104 */
  int32_t use_whisper_gpu;           /* 112 flag */
  int32_t whisper_gpu_device;        /* 116 */
  int32_t whisper_audio_ctx;         /* 120 */
  int32_t whisper_max_tokens;        /* 124 */
  float whisper_temperature;         /* 128 */
  float whisper_temperature_inc;     /* 132 */
  int32_t whisper_no_timestamps;     /* 136 flag */
  int32_t whisper_single_segment;    /* 140 flag */
  int32_t enable_vad;                /* 144 flag */
  uint32_t padding_148;              /* 148 */
  const char* vad_model_path;        /* 152 */
  float vad_threshold;               /* 160 */
  int32_t vad_min_speech_ms;         /* 164 */
  int32_t vad_min_silence_ms;        /* 168 */
  int32_t vad_speech_pad_ms;         /* 172 */
  float vad_samples_overlap;         /* 176 */
  float vad_max_speech_duration_s;   /* 180 */
  const char* dolphin_model_path;    /* 184 */
  const char* qwen3_conv_frontend_path; /* 192 */
  const char* qwen3_encoder_path;    /* 200 */
  const char* qwen3_decoder_path;    /* 208 */
  const char* qwen3_tokenizer_path;  /* 216 */
  const char* qwen3_hotwords;        /* 224 */
  int32_t qwen3_max_total_len;       /* 232 */
  int32_t qwen3_max_new_tokens;      /* 236 */
  float qwen3_temperature;           /* 240 */
  float qwen3_top_p;                 /* 244 */
  int32_t qwen3_seed;                /* 248 */
  int32_t enable_profiling;          /* 252 flag */
  int32_t async_buffer_capacity_ms;  /* 256 */
  uint32_t padding_260;              /* 260 */
  const char* partial_decode_policy; /* 264 */
  int32_t partial_decode_interval_ms; /* 272 */
  int32_t partial_decode_backlog_ms; /* 276 */
} VantorStreamConfig;

/* Filled by vantor_stream_get_result, released by vantor_stream_free_result. */
typedef struct VantorStreamResultRecord {
  const char* text;     /* 0  */
  uint64_t text_size;   /* 8  */
  const char* json;     /* 16 */
  uint64_t json_size;   /* 24 */
  int32_t is_final;     /* 32 */
  int32_t is_endpoint;  /* 36 */
  int32_t segment_id;   /* 40 */
  int32_t reserved_44;  /* 44 */
} VantorStreamResultRecord;

/* Prepared by vantor_stream_buffer_info_init, filled by vantor_stream_get_buffer_info. */
typedef struct VantorStreamBufferInfoRecord {
  uint32_t struct_size;          /* 0  engine */
  int32_t enabled;               /* 4  */
  int32_t capacity_ms;           /* 8  */
  int32_t queued_audio_ms;       /* 12 */
  int32_t pending_audio_ms;      /* 16 */
  int32_t high_watermark_ms;     /* 20 */
  int64_t oldest_pending_age_ms; /* 24 */
  int64_t max_pending_age_ms;    /* 32 */
  int32_t worker_busy;           /* 40 */
  int32_t accept_waiters;        /* 44 */
  uint64_t accepted_samples;     /* 48 */
  uint64_t processed_samples;    /* 56 */
  uint64_t result_sequence;      /* 64 */
  uint64_t accept_block_count;   /* 72 */
  double accept_blocked_ms;      /* 80 */
  double processing_ms;          /* 88 */
  int32_t last_error;            /* 96 */
  int32_t reserved_100;          /* 100 */
} VantorStreamBufferInfoRecord;

/* The engine's log sink: may be called on any thread while vantor_run runs. */
typedef void (*VantorLogCallback)(int32_t level, const char* text, void* user);

/* The 18 entry points, as the program calls them. */
typedef void (*vantor_config_init_fn)(VantorConfig* cfg);
typedef void (*vantor_stream_config_init_fn)(VantorStreamConfig* cfg);
typedef void (*vantor_stream_buffer_info_init_fn)(VantorStreamBufferInfoRecord* info);
typedef int32_t (*vantor_init_fn)(const VantorConfig* cfg, void** handle_out);
typedef int32_t (*vantor_stop_fn)(void* handle);
typedef int32_t (*vantor_run_fn)(void* handle, const VantorRunRequest* req, VantorResponse* resp,
                                 VantorLogCallback cb, void* user);
typedef void (*vantor_free_response_fn)(VantorResponse* resp);
typedef void (*vantor_finalize_fn)(void* handle);
typedef int32_t (*vantor_stream_create_fn)(const VantorStreamConfig* cfg, void** handle_out);
typedef int32_t (*vantor_stream_accept_waveform_fn)(void* handle, int32_t sample_rate,
                                                    const float* samples, int32_t count);
typedef int32_t (*vantor_stream_try_accept_waveform_fn)(void* handle, int32_t sample_rate,
                                                        const float* samples, int32_t count);
typedef int32_t (*vantor_stream_process_fn)(void* handle);
typedef int32_t (*vantor_stream_get_result_fn)(void* handle, VantorStreamResultRecord* out);
typedef int32_t (*vantor_stream_get_buffer_info_fn)(void* handle, VantorStreamBufferInfoRecord* info);
typedef int32_t (*vantor_stream_input_finished_fn)(void* handle);
typedef int32_t (*vantor_stream_reset_fn)(void* handle);
typedef void (*vantor_stream_free_result_fn)(VantorStreamResultRecord* out);
typedef void (*vantor_stream_destroy_fn)(void* handle);

VANTOR_API void vantor_config_init(VantorConfig* cfg);
VANTOR_API void vantor_stream_config_init(VantorStreamConfig* cfg);
VANTOR_API void vantor_stream_buffer_info_init(VantorStreamBufferInfoRecord* info);
VANTOR_API int32_t vantor_init(const VantorConfig* cfg, void** handle_out);
VANTOR_API int32_t vantor_stop(void* handle);
VANTOR_API int32_t vantor_run(void* handle, const VantorRunRequest* req, VantorResponse* resp,
                              VantorLogCallback cb, void* user);
VANTOR_API void vantor_free_response(VantorResponse* resp);
VANTOR_API void vantor_finalize(void* handle);
VANTOR_API int32_t vantor_stream_create(const VantorStreamConfig* cfg, void** handle_out);
VANTOR_API int32_t vantor_stream_accept_waveform(void* handle, int32_t sample_rate,
                                                 const float* samples, int32_t count);
VANTOR_API int32_t vantor_stream_try_accept_waveform(void* handle, int32_t sample_rate,
                                                     const float* samples, int32_t count);
VANTOR_API int32_t vantor_stream_process(void* handle);
VANTOR_API int32_t vantor_stream_get_result(void* handle, VantorStreamResultRecord* out);
VANTOR_API int32_t vantor_stream_get_buffer_info(void* handle, VantorStreamBufferInfoRecord* info);
VANTOR_API int32_t vantor_stream_input_finished(void* handle);
VANTOR_API int32_t vantor_stream_reset(void* handle);
VANTOR_API void vantor_stream_free_result(VantorStreamResultRecord* out);
VANTOR_API void vantor_stream_destroy(void* handle);

#ifdef __cplusplus
} /* extern "C" */

#define VANTOR_ASSERT_FIELD(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field " must sit at " #offset)

static_assert(sizeof(VantorConfig) == 312, "VantorConfig is 312 bytes");
VANTOR_ASSERT_FIELD(VantorConfig, whisper_model_path, 8);
VANTOR_ASSERT_FIELD(VantorConfig, segmentation_model_path, 24);
VANTOR_ASSERT_FIELD(VantorConfig, embedding_model_path, 32);
VANTOR_ASSERT_FIELD(VantorConfig, language, 40);
VANTOR_ASSERT_FIELD(VantorConfig, num_speakers, 48);
VANTOR_ASSERT_FIELD(VantorConfig, use_whisper_gpu, 80);
VANTOR_ASSERT_FIELD(VantorConfig, speaker_post, 88);
VANTOR_ASSERT_FIELD(VantorConfig, vad_model_path, 176);
VANTOR_ASSERT_FIELD(VantorConfig, punctuation_model_path, 264);
VANTOR_ASSERT_FIELD(VantorConfig, punctuation_threads, 272);
VANTOR_ASSERT_FIELD(VantorConfig, punctuation_onnx_provider, 280);
VANTOR_ASSERT_FIELD(VantorConfig, enable_punctuation, 288);

static_assert(sizeof(VantorRunRequest) == 16, "VantorRunRequest is 16 bytes");
VANTOR_ASSERT_FIELD(VantorRunRequest, audio_path, 0);
VANTOR_ASSERT_FIELD(VantorRunRequest, json_path, 8);

static_assert(sizeof(VantorResponse) == 32, "VantorResponse is 32 bytes");
VANTOR_ASSERT_FIELD(VantorResponse, data, 0);
VANTOR_ASSERT_FIELD(VantorResponse, data_size, 8);
VANTOR_ASSERT_FIELD(VantorResponse, diarization, 16);
VANTOR_ASSERT_FIELD(VantorResponse, diarization_size, 24);

static_assert(sizeof(VantorStreamConfig) == 280, "VantorStreamConfig is 280 bytes");
VANTOR_ASSERT_FIELD(VantorStreamConfig, engine, 0);
VANTOR_ASSERT_FIELD(VantorStreamConfig, tokens_path, 8);
VANTOR_ASSERT_FIELD(VantorStreamConfig, encoder_path, 16);
VANTOR_ASSERT_FIELD(VantorStreamConfig, decoder_path, 24);
VANTOR_ASSERT_FIELD(VantorStreamConfig, joiner_path, 32);
VANTOR_ASSERT_FIELD(VantorStreamConfig, provider, 40);
VANTOR_ASSERT_FIELD(VantorStreamConfig, num_threads, 48);
VANTOR_ASSERT_FIELD(VantorStreamConfig, padding_52, 52);
VANTOR_ASSERT_FIELD(VantorStreamConfig, decoding_method, 56);
VANTOR_ASSERT_FIELD(VantorStreamConfig, max_active_paths, 64);
VANTOR_ASSERT_FIELD(VantorStreamConfig, sample_rate, 68);
VANTOR_ASSERT_FIELD(VantorStreamConfig, feature_dim, 72);
VANTOR_ASSERT_FIELD(VantorStreamConfig, enable_endpoint, 76);
VANTOR_ASSERT_FIELD(VantorStreamConfig, rule1_min_trailing_silence, 80);
VANTOR_ASSERT_FIELD(VantorStreamConfig, rule2_min_trailing_silence, 84);
VANTOR_ASSERT_FIELD(VantorStreamConfig, rule3_min_utterance_length, 88);
VANTOR_ASSERT_FIELD(VantorStreamConfig, padding_92, 92);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_model_path, 96);
VANTOR_ASSERT_FIELD(VantorStreamConfig, language, 104);
VANTOR_ASSERT_FIELD(VantorStreamConfig, use_whisper_gpu, 112);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_gpu_device, 116);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_audio_ctx, 120);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_max_tokens, 124);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_temperature, 128);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_temperature_inc, 132);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_no_timestamps, 136);
VANTOR_ASSERT_FIELD(VantorStreamConfig, whisper_single_segment, 140);
VANTOR_ASSERT_FIELD(VantorStreamConfig, enable_vad, 144);
VANTOR_ASSERT_FIELD(VantorStreamConfig, padding_148, 148);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_model_path, 152);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_threshold, 160);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_min_speech_ms, 164);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_min_silence_ms, 168);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_speech_pad_ms, 172);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_samples_overlap, 176);
VANTOR_ASSERT_FIELD(VantorStreamConfig, vad_max_speech_duration_s, 180);
VANTOR_ASSERT_FIELD(VantorStreamConfig, dolphin_model_path, 184);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_conv_frontend_path, 192);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_encoder_path, 200);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_decoder_path, 208);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_tokenizer_path, 216);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_hotwords, 224);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_max_total_len, 232);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_max_new_tokens, 236);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_temperature, 240);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_top_p, 244);
VANTOR_ASSERT_FIELD(VantorStreamConfig, qwen3_seed, 248);
VANTOR_ASSERT_FIELD(VantorStreamConfig, enable_profiling, 252);
VANTOR_ASSERT_FIELD(VantorStreamConfig, async_buffer_capacity_ms, 256);
VANTOR_ASSERT_FIELD(VantorStreamConfig, padding_260, 260);
VANTOR_ASSERT_FIELD(VantorStreamConfig, partial_decode_policy, 264);
VANTOR_ASSERT_FIELD(VantorStreamConfig, partial_decode_interval_ms, 272);
VANTOR_ASSERT_FIELD(VantorStreamConfig, partial_decode_backlog_ms, 276);

static_assert(sizeof(VantorStreamResultRecord) == 48, "VantorStreamResultRecord is 48 bytes");
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, text, 0);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, text_size, 8);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, json, 16);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, json_size, 24);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, is_final, 32);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, is_endpoint, 36);
VANTOR_ASSERT_FIELD(VantorStreamResultRecord, segment_id, 40);

static_assert(sizeof(VantorStreamBufferInfoRecord) == 104, "VantorStreamBufferInfoRecord is 104 bytes");
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, enabled, 4);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, capacity_ms, 8);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, queued_audio_ms, 12);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, pending_audio_ms, 16);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, high_watermark_ms, 20);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, oldest_pending_age_ms, 24);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, max_pending_age_ms, 32);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, worker_busy, 40);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, accept_waiters, 44);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, accepted_samples, 48);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, processed_samples, 56);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, result_sequence, 64);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, accept_block_count, 72);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, accept_blocked_ms, 80);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, processing_ms, 88);
VANTOR_ASSERT_FIELD(VantorStreamBufferInfoRecord, last_error, 96);

#undef VANTOR_ASSERT_FIELD
#endif /* __cplusplus */

#endif /* VANTOR_ABI_H */
