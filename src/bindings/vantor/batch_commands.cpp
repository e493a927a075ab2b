/*
 * Runs the batch engine commands against one shared instance slot in the state. Init builds a
 * complete new instance with the lock free and then swaps it in; process and stop copy the slot's
 * reference and work on that copy after the lock is released; finalize empties the slot. A begin
 * part comes first, because its result supplies the arguments of the matching task. Engine errors
 * are turned into plain texts here, except those of a run, which come back as a result record with
 * an error code.
 */
#include "bindings/vantor/batch_commands.h"

#include "bindings/vantor/engine_instance.h"
#include "bindings/vantor/trace_format.h"
#include "bindings/vantor_sys/engine_trace.h"
#include "bindings/vantor_sys/run_log.h"
#include "shell/log.h"

namespace tavro::vantor {
namespace {

using Clock = std::chrono::steady_clock;
using vantor_sys::elapsed_ms;

constexpr std::string_view kStatePoisoned = "Vantor state lock poisoned";

// Counts bytes, not characters, so a UTF-8 "é" gives 2. An absent text gives 0, the same as an
// empty one.
std::size_t byte_count(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

std::expected<InitStart, std::string> vantor_init_begin(VantorState& state) {
  // The guard starts out null, so when the call is refused below, destroying it leaves the flag of
  // the initialisation already under way set.
  InitStart start{state.exe_dir, vantor_sys::vantor_run_log_create(state.exe_dir), InitInProgress(nullptr)};
  // Tests and sets in one atomic step: of two calls arriving together, just one sees false and
  // goes on.
  if (state.init_in_progress->exchange(true)) return std::unexpected(std::string("Initialization already in progress"));
  // Attached only now that this call has set the flag. Returning moves the guard out, and the
  // moved-from one holds null, so it does not clear the flag early.
  start.in_progress = InitInProgress(state.init_in_progress);
  return start;
}

std::expected<std::string, std::string> vantor_init_task(VantorState& state, const records::InitConfig& config,
                                                         const std::filesystem::path& exe_dir,
                                                         const std::optional<std::string>& run_log_file_path) {
  const auto started = Clock::now();
  const std::string_view backend = records::backend_type_log_name(config.backend);
  LOG_INFO(kCommandsLogTarget,
           "[vantor-ipc] init start backend={} exeDir={} pluginBackendDir={} whisper={} vad={} segmentation={} "
           "embedding={} language={} numSpeakers={} speakerPost={} useWhisperGpu={} punctuationModel={} "
           "punctuationThreads={} punctuationOnnxProvider={} enablePunctuation={} runLogFilePath={}",
           backend, exe_dir.string(), text_or_empty(config.plugin_backend_dir),
           text_or_empty(config.whisper_model_path), text_or_empty(config.vad_model_path),
           text_or_empty(config.segmentation_model_path), text_or_empty(config.embedding_model_path),
           text_or_empty(config.language), some_or_none(config.num_speakers), some_or_none(config.speaker_post),
           some_or_none(config.use_whisper_gpu), text_or_empty(config.punctuation_model_path),
           some_or_none(config.punctuation_threads), text_or_empty(config.punctuation_onnx_provider),
           some_or_none(config.enable_punctuation), text_or_empty(run_log_file_path));

  // Loading and initialising happen before the state lock is taken, so the previous instance keeps
  // serving other commands meanwhile. Until the swap, both instances exist side by side.
  auto library = vantor_sys::engine_load(backend, exe_dir, config.plugin_backend_dir);
  if (!library) return std::unexpected(VantorError::load(std::move(library.error())).text());
  auto instance = std::make_shared<VantorEngineInstance>(std::move(*library));
  // A failed initialisation releases the new instance when this returns.
  if (auto initialized = engine_initialize(*instance, config, run_log_file_path); !initialized)
    return std::unexpected(initialized.error().text());

  {
    // The block ends the lock before the final log line. If the lock is poisoned, the new instance
    // has no other owner and is finalised on return.
    auto slot = state.instance.lock();
    if (!slot) return std::unexpected(std::string(kStatePoisoned));
    if (**slot) LOG_WARN(kCommandsLogTarget, "[vantor-ipc] replacing existing vantor instance");
    // The previous instance is finalised here unless a job still holds it.
    **slot = std::move(instance);
  }
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] init done elapsedMs={}", elapsed_ms(started));
  return std::string("Vantor initialized successfully");
}

std::expected<std::shared_ptr<VantorEngineInstance>, std::string> vantor_process_begin(
    VantorState& state, const std::string& audio_path, const std::optional<std::string>& json_path) {
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] process request audioPath={} jsonPath={}", text_or_empty(audio_path),
           text_or_empty(json_path));
  auto slot = state.instance.lock();
  // *slot is the lock's guard and **slot the shared pointer inside it: this test asks whether the
  // lock was usable, the next whether an instance is there.
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  if (!**slot) return std::unexpected(std::string("Vantor not initialized. Call vantor_init first."));
  return **slot;
}

records::VantorProcessResult vantor_process_task(std::shared_ptr<VantorEngineInstance> instance,
                                                 const std::string& audio_path,
                                                 const std::optional<std::string>& json_path) {
  const auto started = Clock::now();
  auto output = engine_run(*instance, audio_path, json_path);
  // The output owns its texts, so it outlives the instance. Dropping the reference before logging
  // makes elapsedMs include the finalising when this was the last one.
  instance.reset();  // the last reference finalises the handle here
  if (!output) {
    const std::string error = output.error().text();
    LOG_ERROR(kCommandsLogTarget, "[vantor-ipc] process done success=false elapsedMs={} errorCode={} error={}",
              elapsed_ms(started), output.error().code_name(), error);
    return {.success = false, .error = error, .error_code = std::string(output.error().code_name())};
  }
  // The sizes are logged before the texts are moved into the result; afterwards they could no
  // longer be read from output.
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] process done success=true elapsedMs={} dataBytes={} diarizationBytes={}",
           elapsed_ms(started), byte_count(output->data), byte_count(output->diarization));
  return {.success = true, .data = std::move(output->data), .diarization = std::move(output->diarization)};
}

std::expected<std::shared_ptr<VantorEngineInstance>, std::string> vantor_stop_begin(VantorState& state) {
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] stop request");
  auto slot = state.instance.lock();
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  if (!**slot) return std::unexpected(std::string("Vantor stop failed: no active handle"));
  return **slot;
}

std::expected<void, std::string> vantor_stop_task(std::shared_ptr<VantorEngineInstance> instance) {
  const auto started = Clock::now();
  auto stopped = engine_stop(*instance);
  // If the slot was emptied or replaced during the stop and no run holds the instance, this is the
  // last reference and the engine is finalised here.
  instance.reset();
  // Stays empty on success, so the one log line below serves both outcomes.
  const std::string error = stopped ? std::string() : stopped.error().text();
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] stop done success={} elapsedMs={} error={}", flag_text(stopped.has_value()),
           elapsed_ms(started), error);
  if (!stopped) return std::unexpected(error);
  return {};
}

std::expected<void, std::string> vantor_finalize(VantorState& state) {
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] finalize request");
  // The guard lives to the end of the function, so process and stop requests wait while the engine
  // is being finalised.
  auto slot = state.instance.lock();
  if (!slot) return std::unexpected(std::string(kStatePoisoned));
  // Finalised here, under the lock, unless a job still holds it; then on
  // that job's thread when it ends.
  (*slot)->reset();
  LOG_INFO(kCommandsLogTarget, "[vantor-ipc] finalize done");
  return {};
}

// Takes neither the state nor an instance, so a line can be added before any init and during a
// run.
std::expected<void, std::string> vantor_append_trace_log_task(const std::filesystem::path& exe_dir,
                                                              const std::string& message) {
  return vantor_sys::vantor_trace_log_append(exe_dir, message);
}

}  // namespace tavro::vantor
