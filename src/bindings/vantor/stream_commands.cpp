/*
 * Carries out the stream commands between the shared state and the engine calls. Tasks work on a
 * reference of their own, as handed out by vantor_stream_current, so engine work runs without the
 * state's lock and the instance outlives a replacement made meanwhile. The traced tasks make the
 * engine call, drop the reference, write one log line and then turn the outcome into a plain text
 * error or a value. Ending a stream takes two steps: vantor_stream_take empties the state, then
 * vantor_stream_destroy_task destroys what was taken.
 */
#include "bindings/vantor/stream_commands.h"

#include "bindings/vantor/stream_instance.h"
#include "bindings/vantor/trace_format.h"
#include "bindings/vantor_sys/engine_trace.h"

namespace tavro::vantor {
namespace {

constexpr std::string_view kStatePoisoned = "Vantor stream state lock poisoned";

// The command-side trace line; the stream commands ignore its failures.
void trace(const std::filesystem::path& exe_dir, const std::string& text) {
  [[maybe_unused]] auto written = vantor_sys::vantor_trace_log_append(exe_dir, text);
}

// Empty on success, so a trace line then ends in a bare "error=".
template <class T>
std::string error_of(const std::expected<T, VantorError>& outcome) {
  return outcome ? std::string() : outcome.error().text();
}

template <class T>
std::expected<T, std::string> as_text(std::expected<T, VantorError> outcome) {
  if (!outcome) return std::unexpected(outcome.error().text());
  return std::move(*outcome);
}

// Chosen over the template for void outcomes, since a non-template wins an otherwise equal match;
// the template's body needs a value to move, which void does not have.
std::expected<void, std::string> as_text(const std::expected<void, VantorError>& outcome) {
  if (!outcome) return std::unexpected(outcome.error().text());
  return {};
}

}  // namespace

std::expected<std::shared_ptr<VantorStreamInstance>, std::string> vantor_stream_current(VantorStreamState& state) {
  auto slot = state.stream.lock();
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  // *slot is the lock guard and **slot the shared pointer it protects, null before the first
  // create and after a take.
  if (!**slot) return std::unexpected(std::string("Vantor stream not initialized. Call vantor_stream_create first."));
  // The copy is made before the guard is released, so the stream cannot be swapped out between the
  // check and the copy.
  return **slot;
}

std::expected<std::string, std::string> vantor_stream_create_task(VantorStreamState& state,
                                                                  const records::StreamCreateConfig& config,
                                                                  const std::filesystem::path& exe_dir) {
  // Loading and creating come before the state's lock, so other commands can keep using the
  // current stream meanwhile. On an early return the new instance is dropped, and its destructor
  // destroys the engine stream if one was made.
  auto library =
      vantor_sys::engine_stream_load(records::backend_type_log_name(config.backend), exe_dir, config.plugin_backend_dir);
  if (!library) return std::unexpected(VantorError::load(std::move(library.error())).text());
  auto stream = std::make_shared<VantorStreamInstance>(std::move(*library));
  if (auto created = engine_stream_create(*stream, config); !created) return std::unexpected(created.error().text());
  auto slot = state.stream.lock();
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  // The previous stream is destroyed here unless a call still holds it.
  **slot = std::move(stream);
  return std::string("Vantor stream created successfully");
}

std::expected<void, std::string> vantor_stream_accept_task(std::shared_ptr<VantorStreamInstance> stream,
                                                           const records::StreamAcceptWaveformInput& input,
                                                           const std::filesystem::path& exe_dir) {
  const bool try_mode = input.try_mode.value_or(false);
  const auto accepted = try_mode ? engine_stream_try_accept_waveform(*stream, input.sample_rate, input.samples)
                                 : engine_stream_accept_waveform(*stream, input.sample_rate, input.samples);
  // If the state has let go of this stream, this may be the last reference, and the engine stream
  // is then destroyed here, before the trace line is written. The outcome is a separate value and
  // stays usable.
  stream.reset();
  trace(exe_dir, "stream accept tryMode=" + flag_text(try_mode) + " sampleRate=" + std::to_string(input.sample_rate) +
                     " sampleCount=" + std::to_string(static_cast<std::int32_t>(input.samples.size())) +
                     " success=" + flag_text(accepted.has_value()) + " error=" + error_of(accepted));
  return as_text(accepted);
}

std::expected<void, std::string> vantor_stream_process_task(std::shared_ptr<VantorStreamInstance> stream,
                                                            const std::filesystem::path& exe_dir) {
  const auto processed = engine_stream_process(*stream);
  stream.reset();
  trace(exe_dir, "stream process success=" + flag_text(processed.has_value()) + " error=" + error_of(processed));
  return as_text(processed);
}

std::expected<records::VantorStreamResult, std::string> vantor_stream_get_result_task(
    std::shared_ptr<VantorStreamInstance> stream, const std::filesystem::path& exe_dir) {
  auto result = engine_stream_get_result(*stream);
  stream.reset();
  // Counts bytes, not characters: "é" counts 2, and an absent text counts 0.
  const auto length = [](const std::optional<std::string>& text) { return std::to_string(text ? text->size() : 0); };
  if (result) {
    trace(exe_dir, "stream get_result success=true textLen=" + length(result->text) + " jsonLen=" + length(result->json) +
                       " isFinal=" + flag_text(result->is_final) + " isEndpoint=" + flag_text(result->is_endpoint) +
                       " segmentId=" + std::to_string(result->segment_id) + " error=");
  } else {
    trace(exe_dir, "stream get_result success=false textLen=0 jsonLen=0 isFinal=false isEndpoint=false segmentId=-1 "
                   "error=" + error_of(result));
  }
  return as_text(std::move(result));
}

std::expected<records::VantorStreamBufferInfo, std::string> vantor_stream_buffer_info_task(
    std::shared_ptr<VantorStreamInstance> stream, const std::filesystem::path& exe_dir) {
  auto info = engine_stream_get_buffer_info(*stream);
  stream.reset();
  // A default record stands in after a failure so that the line keeps its shape; the success field
  // tells the two apart.
  const records::VantorStreamBufferInfo shown = info ? *info : records::VantorStreamBufferInfo{};
  trace(exe_dir, "stream buffer success=" + flag_text(info.has_value()) +
                     " acceptedSamples=" + std::to_string(shown.accepted_samples) +
                     " processedSamples=" + std::to_string(shown.processed_samples) +
                     " queuedMs=" + std::to_string(shown.queued_audio_ms) +
                     " pendingMs=" + std::to_string(shown.pending_audio_ms) +
                     " resultSequence=" + std::to_string(shown.result_sequence) +
                     " workerBusy=" + flag_text(shown.worker_busy) + " error=" + error_of(info));
  // Moved only now, because the trace line above still reads the error text.
  return as_text(std::move(info));
}

std::expected<void, std::string> vantor_stream_input_finished_task(std::shared_ptr<VantorStreamInstance> stream) {
  return as_text(engine_stream_input_finished(*stream));
}

std::expected<void, std::string> vantor_stream_reset_task(std::shared_ptr<VantorStreamInstance> stream) {
  return as_text(engine_stream_reset(*stream));
}

std::expected<std::shared_ptr<VantorStreamInstance>, std::string> vantor_stream_take(VantorStreamState& state) {
  auto slot = state.stream.lock();
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  // Reads the pointer and leaves null behind under one lock, so two concurrent takes cannot both
  // get the stream. When there was none, null comes back as a success.
  return std::exchange(**slot, nullptr);
}

// The reference must not be null, though vantor_stream_take may return null, so the caller has to
// check first. Other holders of the instance then find a null handle and fail.
std::expected<void, std::string> vantor_stream_destroy_task(std::shared_ptr<VantorStreamInstance> stream) {
  return as_text(engine_stream_destroy(*stream));
}

}  // namespace tavro::vantor
