/*
 * Drives one engine stream through the C entry points of its loaded library. Creation destroys a
 * stream already in the instance, fills the C config from four tables of member pointers and keeps
 * the converted texts beside the new handle. The other operations, apart from destroy, go through
 * on_handle, which holds the handle's lock for the whole engine call, so calls on one stream run
 * one at a time and a destroy waits its turn. After a destroy the handle is null, and such calls
 * fail as not initialised until a create succeeds.
 */
#include "bindings/vantor/stream_instance.h"

#include <cstdio>

#include "base/utf8.h"
#include "base/white_space.h"
#include "bindings/vantor/trace_format.h"
#include "bindings/vantor_sys/engine_trace.h"

namespace tavro::vantor {
namespace {

using records::StreamCreateConfig;
using vantor_sys::elapsed_ms;

void trace(const VantorStreamInstance& stream, const std::string& text) {
  vantor_sys::engine_trace_write(stream.library.trace_log, text);
}

// A null argument makes fflush flush all open output streams. It runs after the engine's stream
// calls, so that text they left in C output buffers goes out at once.
void flush_c_streams() { std::fflush(nullptr); }

// Zero counts as success; another value becomes a runtime error that carries it, so 3 gives
// VantorError::runtime(3). engine_stream_create does not use this, as its failures are reported as
// initialization errors.
std::expected<void, VantorError> outcome(std::int32_t code) {
  if (code != 0) return std::unexpected(VantorError::runtime(code));
  return {};
}

// Copies exactly size bytes out of engine memory, with no need for a terminator. Null data or a
// size of 0 gives nullopt, so an empty text is reported as no text.
std::optional<std::string> bytes_of(const char* data, std::uint64_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  return base::utf8_lossy(std::string_view(data, size));
}

// The fields the program writes, in the record's order within each kind.
struct TextField {
  std::optional<std::string> StreamCreateConfig::*from;
  const char* VantorStreamConfig::*to;
};
constexpr TextField kTextFields[] = {
    {&StreamCreateConfig::engine, &VantorStreamConfig::engine},
    {&StreamCreateConfig::tokens_path, &VantorStreamConfig::tokens_path},
    {&StreamCreateConfig::encoder_path, &VantorStreamConfig::encoder_path},
    {&StreamCreateConfig::decoder_path, &VantorStreamConfig::decoder_path},
    {&StreamCreateConfig::joiner_path, &VantorStreamConfig::joiner_path},
    {&StreamCreateConfig::provider, &VantorStreamConfig::provider},
    {&StreamCreateConfig::decoding_method, &VantorStreamConfig::decoding_method},
    {&StreamCreateConfig::whisper_model_path, &VantorStreamConfig::whisper_model_path},
    {&StreamCreateConfig::language, &VantorStreamConfig::language},
    {&StreamCreateConfig::vad_model_path, &VantorStreamConfig::vad_model_path},
    {&StreamCreateConfig::dolphin_model_path, &VantorStreamConfig::dolphin_model_path},
    {&StreamCreateConfig::qwen3_conv_frontend_path, &VantorStreamConfig::qwen3_conv_frontend_path},
    {&StreamCreateConfig::qwen3_encoder_path, &VantorStreamConfig::qwen3_encoder_path},
    {&StreamCreateConfig::qwen3_decoder_path, &VantorStreamConfig::qwen3_decoder_path},
    {&StreamCreateConfig::qwen3_tokenizer_path, &VantorStreamConfig::qwen3_tokenizer_path},
    {&StreamCreateConfig::qwen3_hotwords, &VantorStreamConfig::qwen3_hotwords},
    {&StreamCreateConfig::partial_decode_policy, &VantorStreamConfig::partial_decode_policy},
};
// Stops the build when a row is added or dropped without a matching change of the count. A config
// field without a row would otherwise compile and silently never reach the engine.
static_assert(std::size(kTextFields) == 17);

struct NumberField {
  std::optional<std::int32_t> StreamCreateConfig::*from;
  std::int32_t VantorStreamConfig::*to;
};
constexpr NumberField kNumberFields[] = {
    {&StreamCreateConfig::num_threads, &VantorStreamConfig::num_threads},
    {&StreamCreateConfig::max_active_paths, &VantorStreamConfig::max_active_paths},
    {&StreamCreateConfig::sample_rate, &VantorStreamConfig::sample_rate},
    {&StreamCreateConfig::feature_dim, &VantorStreamConfig::feature_dim},
    {&StreamCreateConfig::whisper_gpu_device, &VantorStreamConfig::whisper_gpu_device},
    {&StreamCreateConfig::whisper_audio_ctx, &VantorStreamConfig::whisper_audio_ctx},
    {&StreamCreateConfig::whisper_max_tokens, &VantorStreamConfig::whisper_max_tokens},
    {&StreamCreateConfig::vad_min_speech_ms, &VantorStreamConfig::vad_min_speech_ms},
    {&StreamCreateConfig::vad_min_silence_ms, &VantorStreamConfig::vad_min_silence_ms},
    {&StreamCreateConfig::vad_speech_pad_ms, &VantorStreamConfig::vad_speech_pad_ms},
    {&StreamCreateConfig::qwen3_max_total_len, &VantorStreamConfig::qwen3_max_total_len},
    {&StreamCreateConfig::qwen3_max_new_tokens, &VantorStreamConfig::qwen3_max_new_tokens},
    {&StreamCreateConfig::qwen3_seed, &VantorStreamConfig::qwen3_seed},
    {&StreamCreateConfig::async_buffer_capacity_ms, &VantorStreamConfig::async_buffer_capacity_ms},
    {&StreamCreateConfig::partial_decode_interval_ms, &VantorStreamConfig::partial_decode_interval_ms},
    {&StreamCreateConfig::partial_decode_backlog_ms, &VantorStreamConfig::partial_decode_backlog_ms},
};

// A flag becomes an integer, true 1 and false 0, while an unset optional writes nothing.
struct FlagField {
  std::optional<bool> StreamCreateConfig::*from;
  std::int32_t VantorStreamConfig::*to;
};
constexpr FlagField kFlagFields[] = {
    {&StreamCreateConfig::enable_endpoint, &VantorStreamConfig::enable_endpoint},
    {&StreamCreateConfig::use_whisper_gpu, &VantorStreamConfig::use_whisper_gpu},
    {&StreamCreateConfig::whisper_no_timestamps, &VantorStreamConfig::whisper_no_timestamps},
    {&StreamCreateConfig::whisper_single_segment, &VantorStreamConfig::whisper_single_segment},
    {&StreamCreateConfig::enable_vad, &VantorStreamConfig::enable_vad},
    {&StreamCreateConfig::enable_profiling, &VantorStreamConfig::enable_profiling},
};

struct FloatField {
  std::optional<float> StreamCreateConfig::*from;
  float VantorStreamConfig::*to;
};
// With these ten rows the tables hold 17 + 16 + 6 + 10 = 49 entries, the 51 - 2 that the assertion
// below expects.
constexpr FloatField kFloatFields[] = {
    {&StreamCreateConfig::rule1_min_trailing_silence, &VantorStreamConfig::rule1_min_trailing_silence},
    {&StreamCreateConfig::rule2_min_trailing_silence, &VantorStreamConfig::rule2_min_trailing_silence},
    {&StreamCreateConfig::rule3_min_utterance_length, &VantorStreamConfig::rule3_min_utterance_length},
    {&StreamCreateConfig::whisper_temperature, &VantorStreamConfig::whisper_temperature},
    {&StreamCreateConfig::whisper_temperature_inc, &VantorStreamConfig::whisper_temperature_inc},
    {&StreamCreateConfig::vad_threshold, &VantorStreamConfig::vad_threshold},
    {&StreamCreateConfig::vad_samples_overlap, &VantorStreamConfig::vad_samples_overlap},
    {&StreamCreateConfig::vad_max_speech_duration_s, &VantorStreamConfig::vad_max_speech_duration_s},
    {&StreamCreateConfig::qwen3_temperature, &VantorStreamConfig::qwen3_temperature},
    {&StreamCreateConfig::qwen3_top_p, &VantorStreamConfig::qwen3_top_p},
};
// Every field of the input but the two that choose the library.
static_assert(std::size(kTextFields) + std::size(kNumberFields) + std::size(kFlagFields) + std::size(kFloatFields) ==
              51 - 2);

// Runs `call` on the stream's handle under "stream_handle".
template <class Call>
auto on_handle(VantorStreamInstance& stream, Call&& call) -> decltype(call(nullptr)) {
  // The return type is read from call by decltype, which does not run it. The call must return a
  // std::expected with VantorError as its error, because the two early failures here convert to
  // that same type.
  auto handle = stream.stream_handle.lock();
  if (!handle) return std::unexpected(VantorError::lock_poisoned("stream_handle"));
  if (**handle == nullptr) return std::unexpected(VantorError::not_initialized());
  return call(**handle);
}

std::expected<void, VantorError> accept(VantorStreamInstance& stream, std::int32_t sample_rate,
                                        std::span<const float> samples, bool try_mode) {
  return on_handle(stream, [&](void* handle) {
    // An empty batch still gets a pointer the engine may read nothing from.
    static constexpr float kNoSamples[1] = {0.0f};
    // data() of an empty span may be null, so the one-element array is passed instead, together
    // with a count of 0.
    const float* data = samples.empty() ? kNoSamples : samples.data();
    const auto count = static_cast<std::int32_t>(samples.size());
    const auto& entry = stream.library.entry_points;
    const std::int32_t code = try_mode ? entry.vantor_stream_try_accept_waveform(handle, sample_rate, data, count)
                                       : entry.vantor_stream_accept_waveform(handle, sample_rate, data, count);
    flush_c_streams();
    return outcome(code);
  });
}

}  // namespace

std::expected<void, VantorError> engine_stream_create(VantorStreamInstance& stream,
                                                      const records::StreamCreateConfig& config) {
  const auto started = std::chrono::steady_clock::now();
  auto handle = stream.stream_handle.lock();
  if (!handle) return std::unexpected(VantorError::lock_poisoned("stream_handle"));
  const auto& entry = stream.library.entry_points;
  // An instance holds at most one engine stream. The old one goes first, so when the config or the
  // engine's create fails later, the handle is null and no call can reach the destroyed stream.
  if (**handle != nullptr) {
    entry.vantor_stream_destroy(**handle);
    flush_c_streams();
    **handle = nullptr;
  }

  // The config must be initialised before the tables are applied, because fields the caller left
  // unset keep what vantor_stream_config_init wrote.
  VantorStreamConfig cfg{};
  entry.vantor_stream_config_init(&cfg);
  // cfg holds raw pointers into these texts, so they must live at least until vantor_stream_create
  // returns; on success they move into the instance and stay there with the stream.
  std::vector<CText> kept;
  for (const TextField& field : kTextFields) {
    const std::optional<std::string>& value = config.*field.from;
    // A blank text counts as unset: a language of a single space leaves the initialised value in
    // place.
    if (!value || base::is_blank_text(*value)) continue;
    auto text = make_c_text(*value);
    if (!text) return std::unexpected(text.error());
    // The pointer is taken before the text moves into kept. This relies on a moved CText keeping
    // its bytes at the same address, also when the vector grows.
    cfg.*field.to = text->get();
    kept.push_back(std::move(*text));
  }
  // An explicit 0 is written like any other number; only an unset optional leaves the target
  // alone.
  for (const NumberField& field : kNumberFields)
    if (const auto& value = config.*field.from) cfg.*field.to = *value;
  // The condition tests whether the optional is set, not the flag itself, so an explicit false
  // does overwrite an initialised 1 with 0.
  for (const FlagField& field : kFlagFields)
    if (const auto& value = config.*field.from) cfg.*field.to = *value ? 1 : 0;
  for (const FloatField& field : kFloatFields)
    if (const auto& value = config.*field.from) cfg.*field.to = *value;

  void* created = nullptr;
  const std::int32_t code = entry.vantor_stream_create(&cfg, &created);
  flush_c_streams();
  // On failure created is not stored, so the handle stays null, and the kept texts are freed on
  // return.
  if (code != 0) {
    const VantorError error = VantorError::initialization(code);
    trace(stream, "stream create failed code=" + std::to_string(code) + " error=" +
                      std::string(result_code_text(code)) + " elapsedMs=" + std::to_string(elapsed_ms(started)));
    return std::unexpected(error);
  }
  **handle = created;
  // Counted now because kept is moved from before the trace line is built.
  const std::size_t retained = kept.size();
  // Locked while the handle's lock is still held, so the order is handle first, texts second.
  // Texts replaced here belonged to a stream that is already destroyed.
  auto texts = stream.stream_config_cstrings.lock();
  if (!texts) return std::unexpected(VantorError::lock_poisoned("stream_config_cstrings"));
  **texts = std::move(kept);
  trace(stream, "stream create done handle=" + pointer_text(created) + " retainedConfigStrings=" +
                    std::to_string(retained) + " elapsedMs=" + std::to_string(elapsed_ms(started)));
  return {};
}

std::expected<void, VantorError> engine_stream_accept_waveform(VantorStreamInstance& stream, std::int32_t sample_rate,
                                                               std::span<const float> samples) {
  return accept(stream, sample_rate, samples, false);
}

std::expected<void, VantorError> engine_stream_try_accept_waveform(VantorStreamInstance& stream,
                                                                   std::int32_t sample_rate,
                                                                   std::span<const float> samples) {
  return accept(stream, sample_rate, samples, true);
}

std::expected<void, VantorError> engine_stream_process(VantorStreamInstance& stream) {
  return on_handle(stream, [&](void* handle) {
    const std::int32_t code = stream.library.entry_points.vantor_stream_process(handle);
    flush_c_streams();
    return outcome(code);
  });
}

std::expected<records::VantorStreamResult, VantorError> engine_stream_get_result(VantorStreamInstance& stream) {
  return on_handle(stream, [&](void* handle) -> std::expected<records::VantorStreamResult, VantorError> {
    const auto& entry = stream.library.entry_points;
    VantorStreamResultRecord record{};
    const std::int32_t code = entry.vantor_stream_get_result(handle, &record);
    flush_c_streams();
    if (code != 0) return std::unexpected(VantorError::runtime(code));
    // Text and JSON are copied while the engine still owns the buffers; record's pointers must not
    // be used after the free that follows.
    records::VantorStreamResult result{bytes_of(record.text, record.text_size), bytes_of(record.json, record.json_size),
                                       record.is_final != 0, record.is_endpoint != 0, record.segment_id};
    entry.vantor_stream_free_result(&record);
    flush_c_streams();
    return result;
  });
}

std::expected<records::VantorStreamBufferInfo, VantorError> engine_stream_get_buffer_info(
    VantorStreamInstance& stream) {
  return on_handle(stream, [&](void* handle) -> std::expected<records::VantorStreamBufferInfo, VantorError> {
    const auto& entry = stream.library.entry_points;
    VantorStreamBufferInfoRecord record{};
    entry.vantor_stream_buffer_info_init(&record);
    const std::int32_t code = entry.vantor_stream_get_buffer_info(handle, &record);
    flush_c_streams();
    if (code != 0) return std::unexpected(VantorError::runtime(code));
    // The fields are copied as plain values, so unlike a stream result nothing has to be given
    // back to the engine. The two flags are tested against 0, so a 2 would count as true.
    return records::VantorStreamBufferInfo{
        .enabled = record.enabled != 0,
        .capacity_ms = record.capacity_ms,
        .queued_audio_ms = record.queued_audio_ms,
        .pending_audio_ms = record.pending_audio_ms,
        .high_watermark_ms = record.high_watermark_ms,
        .oldest_pending_age_ms = record.oldest_pending_age_ms,
        .max_pending_age_ms = record.max_pending_age_ms,
        .worker_busy = record.worker_busy != 0,
        .accept_waiters = record.accept_waiters,
        .accepted_samples = record.accepted_samples,
        .processed_samples = record.processed_samples,
        .result_sequence = record.result_sequence,
        .accept_block_count = record.accept_block_count,
        .accept_blocked_ms = record.accept_blocked_ms,
        .processing_ms = record.processing_ms,
        .last_error = record.last_error,
    };
  });
}

std::expected<void, VantorError> engine_stream_input_finished(VantorStreamInstance& stream) {
  return on_handle(stream, [&](void* handle) {
    const std::int32_t code = stream.library.entry_points.vantor_stream_input_finished(handle);
    flush_c_streams();
    return outcome(code);
  });
}

// Keeps the same handle and the retained config texts; only create, destroy and the destructor
// replace or release those.
std::expected<void, VantorError> engine_stream_reset(VantorStreamInstance& stream) {
  return on_handle(stream, [&](void* handle) {
    const std::int32_t code = stream.library.entry_points.vantor_stream_reset(handle);
    flush_c_streams();
    return outcome(code);
  });
}

std::expected<void, VantorError> engine_stream_destroy(VantorStreamInstance& stream) {
  {
    // The inner scope releases the handle's lock before the texts' lock is taken. The engine
    // stream goes first, so the texts it was created with outlive it. A second destroy finds null,
    // skips the engine call and still succeeds.
    auto handle = stream.stream_handle.lock();
    if (!handle) return std::unexpected(VantorError::lock_poisoned("stream_handle"));
    if (**handle != nullptr) {
      stream.library.entry_points.vantor_stream_destroy(**handle);
      flush_c_streams();
      **handle = nullptr;
    }
  }
  auto texts = stream.stream_config_cstrings.lock();
  if (!texts) return std::unexpected(VantorError::lock_poisoned("stream_config_cstrings"));
  (*texts)->clear();
  return {};
}

// Skips the engine call when engine_stream_destroy has already cleared the handle. The body runs
// before the members are destroyed, so the library and the config texts are still there while the
// engine destroys its stream. A destructor has no way to return an error, so none is reported.
VantorStreamInstance::~VantorStreamInstance() {
  if (auto handle = stream_handle.lock(); handle && **handle != nullptr) {
    library.entry_points.vantor_stream_destroy(**handle);
    flush_c_streams();
    **handle = nullptr;
  }
}

}  // namespace tavro::vantor
