/*
 * Drives one engine handle through the library's C entry points: creates it from a configuration,
 * runs a transcription, stops that run and finalises the handle. Initialisation and destruction
 * hold the handle's mutex throughout, while run and stop copy the pointer and release the mutex
 * before calling the engine. The running flag covers the time in which a run holds no lock: a
 * second run or an initialisation that finds it set fails. Texts are converted to CText first, and
 * the configuration's ones move into the instance once vantor_init has succeeded. Trace lines
 * bracket the native calls, so the log shows which one was entered and whether it came back.
 */
#include "bindings/vantor/engine_instance.h"

#include <cstdio>

#include "base/utf8.h"
#include "base/white_space.h"
#include "bindings/vantor/trace_format.h"
#include "bindings/vantor_sys/engine_trace.h"
#include "bindings/vantor_sys/run_log.h"
#include "shell/log.h"

namespace tavro::vantor {
namespace {

constexpr std::string_view kLibLogTarget = "tavrodesktop_lib::bindings::vantor::lib";

using vantor_sys::elapsed_ms;
using Clock = std::chrono::steady_clock;

// Uses the log in the library record, which is a member and therefore still there while the
// destructor's body runs.
void trace(const VantorEngineInstance& instance, const std::string& text) {
  vantor_sys::engine_trace_write(instance.library.trace_log, text);
}

// A null argument flushes all open output streams of the C library, so what was printed during an
// engine call does not linger in a buffer after it.
void flush_c_streams() { std::fflush(nullptr); }

// The C text of a field that is given and not blank, none otherwise.
std::expected<std::optional<CText>, VantorError> field_text(const std::optional<std::string>& value) {
  // Absent and blank texts are both an empty success, so "   " leaves the engine's default in
  // place. The error is for texts that make_c_text refuses, such as one with a NUL character
  // inside.
  if (!value || base::is_blank_text(*value)) return std::optional<CText>();
  auto text = make_c_text(*value);
  if (!text) return std::unexpected(text.error());
  return std::optional<CText>(std::move(*text));
}

// Returns an owned copy, which stays valid after vantor_free_response. The length comes from size
// alone, so the engine's data needs no terminator; a null pointer gives none even when size is not
// 0.
std::optional<std::string> bytes_of(const char* data, std::uint64_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  return base::utf8_lossy(std::string_view(data, size));
}

std::int32_t flag_value(bool on) { return on ? 1 : 0; }

}  // namespace

std::expected<void, VantorError> engine_initialize(VantorEngineInstance& instance, const records::InitConfig& config,
                                                   const std::optional<std::string>& run_log_file_path) {
  // The handle's lock cannot reveal a run, because engine_run lets go of it before its native
  // call, so the flag is asked first.
  if (instance.running.load()) return std::unexpected(VantorError::already_running());
  const auto started = Clock::now();
  trace(instance, "initialize start whisper=" + text_or_empty(config.whisper_model_path) +
                      " vad=" + text_or_empty(config.vad_model_path) +
                      " segmentation=" + text_or_empty(config.segmentation_model_path) +
                      " embedding=" + text_or_empty(config.embedding_model_path) +
                      " language=" + text_or_empty(config.language) + " speakerPost=" + some_or_none(config.speaker_post) +
                      " useWhisperGpu=" + some_or_none(config.use_whisper_gpu) +
                      " punctuationModel=" + text_or_empty(config.punctuation_model_path) +
                      " punctuationThreads=" + some_or_none(config.punctuation_threads) +
                      " punctuationOnnxProvider=" + text_or_empty(config.punctuation_onnx_provider) +
                      " enablePunctuation=" + some_or_none(config.enable_punctuation) +
                      " runLogFilePath=" + text_or_empty(run_log_file_path));

  // Held to the end, so nothing else reaches the handle while it changes.
  auto handle = instance.handle.lock();
  if (!handle) return std::unexpected(VantorError::lock_poisoned("handle"));
  const auto& entry = instance.library.entry_points;
  // The old handle goes before a new one is made, so the instance has at most one. If a later step
  // fails, the slot stays null and runs fail with not_initialized until an initialisation
  // succeeds.
  if (**handle != nullptr) {
    LOG_WARN(kLibLogTarget, "Releasing existing vantor handle before re-initialization");
    trace(instance, "initialize finalize existing handle=" + pointer_text(**handle) + " start");
    entry.vantor_finalize(**handle);
    flush_c_streams();
    trace(instance, "initialize finalize existing done");
    **handle = nullptr;
  }
  {
    // Only after the old handle is finalised may its texts go, since the engine was given pointers
    // into them. The block releases both locks before the native init.
    auto texts = instance.config_cstrings.lock();
    if (!texts) return std::unexpected(VantorError::lock_poisoned("config_cstrings"));
    (*texts)->clear();
    auto run_log = instance.run_log_file_path.lock();
    if (!run_log) return std::unexpected(VantorError::lock_poisoned("run_log_file_path"));
    (*run_log)->reset();
  }

  VantorConfig cfg{};
  trace(instance, "config_init enter");
  // Fills in the engine's defaults, so it has to come before the fields are written; called later,
  // it would overwrite them.
  entry.vantor_config_init(&cfg);
  trace(instance, "config_init leave");

  // Texts are written only when given and not blank; every other byte keeps
  // the engine's default.
  struct TextField {
    const std::optional<std::string>& value;
    const char* VantorConfig::*slot;
  };
  // Pairs each text with the configuration field it fills, through a pointer to member, so one
  // loop serves them all. The table's order is also the order in kept: with a whisper model, the
  // language "en" and a blank VAD path, kept holds the model at 0 and "en" at 1.
  const TextField text_fields[] = {
      {config.whisper_model_path, &VantorConfig::whisper_model_path},
      {config.segmentation_model_path, &VantorConfig::segmentation_model_path},
      {config.embedding_model_path, &VantorConfig::embedding_model_path},
      {config.language, &VantorConfig::language},
      {config.vad_model_path, &VantorConfig::vad_model_path},
      {config.punctuation_model_path, &VantorConfig::punctuation_model_path},
      {config.punctuation_onnx_provider, &VantorConfig::punctuation_onnx_provider},
  };
  std::vector<CText> kept;
  for (const TextField& field : text_fields) {
    auto text = field_text(field.value);
    if (!text) return std::unexpected(text.error());
    if (!*text) continue;
    // The pointer is taken before the CText moves into kept, and kept may move its elements again
    // as it grows. This relies on a CText's characters staying at the same address when it is
    // moved.
    cfg.*field.slot = (*text)->get();
    kept.push_back(std::move(**text));
  }
  // Goes into no configuration field; it is stored for engine_run, which passes it to the log
  // callback. Converting it before vantor_init means a refused path fails without a native handle
  // having been created.
  std::optional<CText> run_log_text;
  if (run_log_file_path) {
    auto text = make_c_text(*run_log_file_path);
    if (!text) return std::unexpected(text.error());
    run_log_text = std::move(*text);
  }
  // Absent values keep the engine's default, which differs from an explicit false: use_whisper_gpu
  // given as false writes 0, while not given it leaves whatever config_init set.
  if (config.num_speakers) cfg.num_speakers = *config.num_speakers;
  if (config.use_whisper_gpu) cfg.use_whisper_gpu = flag_value(*config.use_whisper_gpu);
  if (config.speaker_post) cfg.speaker_post = flag_value(*config.speaker_post);
  if (config.punctuation_threads) cfg.punctuation_threads = *config.punctuation_threads;
  if (config.enable_punctuation) cfg.enable_punctuation = flag_value(*config.enable_punctuation);

  void* created = nullptr;
  trace(instance, "native init enter");
  const auto init_started = Clock::now();
  const std::int32_t code = entry.vantor_init(&cfg, &created);
  flush_c_streams();
  trace(instance, "native init leave code=" + std::to_string(code) + " elapsedMs=" +
                      std::to_string(elapsed_ms(init_started)) + " handle=" + pointer_text(created));
  // On failure the slot is still null and kept is released on return, so the same instance can be
  // initialised again.
  if (code != 0) {
    const VantorError error = VantorError::initialization(code);
    trace(instance, "initialize done success=false elapsedMs=" + std::to_string(elapsed_ms(started)) +
                        " code=" + std::to_string(code) + " error=" + error.text());
    return std::unexpected(error);
  }

  **handle = created;
  // Counted before kept is moved from, for the trace line at the end.
  const std::size_t retained = kept.size();
  {
    // Moving the vector hands over its storage as a whole, so the elements stay where they are and
    // the pointers given to the engine remain valid.
    auto texts = instance.config_cstrings.lock();
    if (!texts) return std::unexpected(VantorError::lock_poisoned("config_cstrings"));
    **texts = std::move(kept);
  }
  {
    auto run_log = instance.run_log_file_path.lock();
    if (!run_log) return std::unexpected(VantorError::lock_poisoned("run_log_file_path"));
    **run_log = std::move(run_log_text);
  }
  trace(instance, "initialize done success=true elapsedMs=" + std::to_string(elapsed_ms(started)) +
                      " handle=" + pointer_text(created) + " retainedConfigStrings=" + std::to_string(retained));
  return {};
}

std::expected<RunOutput, VantorError> engine_run(VantorEngineInstance& instance, const std::string& audio_path,
                                                 const std::optional<std::string>& json_path) {
  // Tests and claims the instance in one step, so two simultaneous calls cannot both go on.
  if (instance.running.exchange(true)) return std::unexpected(VantorError::already_running());
  // Clears the flag on every way out from here, early errors included. It is declared after the
  // exchange has succeeded, so a refused second call leaves the first run's flag set.
  struct Ended {
    std::atomic<bool>& running;
    ~Ended() { running.store(false); }
  } ended{instance.running};

  const auto started = Clock::now();
  void* handle = nullptr;
  {
    auto slot = instance.handle.lock();
    if (!slot) return std::unexpected(VantorError::lock_poisoned("handle"));
    handle = **slot;
  }
  if (handle == nullptr) return std::unexpected(VantorError::not_initialized());

  auto audio = make_c_text(audio_path);
  if (!audio) return std::unexpected(audio.error());
  std::optional<CText> json;
  // A blank JSON path becomes a null pointer in the request. The audio path gets no such test: a
  // blank one reaches the engine as given.
  if (json_path && !base::is_blank_text(*json_path)) {
    auto text = make_c_text(*json_path);
    if (!text) return std::unexpected(text.error());
    json = std::move(*text);
  }

  // The callback's user data: an owned copy, so the run log's path stays
  // valid for the whole run whatever happens to the instance's copy.
  std::optional<std::string> run_log;
  {
    auto stored = instance.run_log_file_path.lock();
    if (!stored) return std::unexpected(VantorError::lock_poisoned("run_log_file_path"));
    if (**stored) run_log = base::utf8_lossy((**stored)->get());
  }
  // Callback and user data are set together or both null, so the callback is not registered
  // without a path. run_log must stay unchanged until vantor_run returns, because user points into
  // its characters.
  const VantorLogCallback callback = run_log ? &vantor_sys::engine_native_log_callback : nullptr;
  void* user = run_log ? static_cast<void*>(run_log->data()) : nullptr;

  trace(instance, "run enter handle=" + pointer_text(handle) + " audioPath=" + audio_path +
                      " jsonPath=" + (json ? std::string(json->get()) : std::string()));
  // Borrows its pointers from audio and json, which live to the end of this function.
  const VantorRunRequest request{audio->get(), json ? json->get() : nullptr};
  // Zeroed first, so if the engine fails without filling it in, the null pointers and sizes of 0
  // read as no texts.
  VantorResponse response{};
  const auto& entry = instance.library.entry_points;
  const std::int32_t code = entry.vantor_run(handle, &request, &response, callback, user);
  flush_c_streams();
  trace(instance, "run leave code=" + std::to_string(code) + " elapsedMs=" + std::to_string(elapsed_ms(started)) +
                      " dataPtr=" + pointer_text(response.data) + " dataSize=" + std::to_string(response.data_size) +
                      " diarizationPtr=" + pointer_text(response.diarization) +
                      " diarizationSize=" + std::to_string(response.diarization_size));

  trace(instance, "read_response enter");
  // The copies must be made before the response is freed. Both steps come before the code is
  // tested, so a failed run's response is released too and its texts are dropped.
  RunOutput output{bytes_of(response.data, response.data_size),
                   bytes_of(response.diarization, response.diarization_size)};
  trace(instance, "read_response leave dataBytes=" + std::to_string(output.data ? output.data->size() : 0) +
                      " diarizationBytes=" + std::to_string(output.diarization ? output.diarization->size() : 0));
  trace(instance, "free_response enter");
  entry.vantor_free_response(&response);
  flush_c_streams();
  trace(instance, "free_response leave");

  if (code != 0) {
    const VantorError error = VantorError::runtime(code);
    trace(instance, "run done success=false elapsedMs=" + std::to_string(elapsed_ms(started)) +
                        " code=" + std::to_string(code) + " error=" + error.text());
    return std::unexpected(error);
  }
  // Measured from the same start as the "run leave" line; the difference between the two is the
  // time spent copying and freeing the response.
  trace(instance, "run done success=true elapsedMs=" + std::to_string(elapsed_ms(started)) +
                      " dataBytes=" + std::to_string(output.data ? output.data->size() : 0) +
                      " diarizationBytes=" + std::to_string(output.diarization ? output.diarization->size() : 0));
  return output;
}

// Does not look at the running flag: with an idle handle the request still goes to the engine,
// whose code decides the outcome. Nothing here waits for the run to end; that run reports its own
// result through engine_run.
std::expected<void, VantorError> engine_stop(VantorEngineInstance& instance) {
  void* handle = nullptr;
  {
    auto slot = instance.handle.lock();
    if (!slot) return std::unexpected(VantorError::lock_poisoned("handle"));
    handle = **slot;
  }
  if (handle == nullptr) return std::unexpected(VantorError::not_initialized());
  const auto started = Clock::now();
  trace(instance, "stop enter handle=" + pointer_text(handle));
  const std::int32_t code = instance.library.entry_points.vantor_stop(handle);
  flush_c_streams();
  trace(instance, "stop leave code=" + std::to_string(code) + " elapsedMs=" + std::to_string(elapsed_ms(started)));
  if (code != 0) return std::unexpected(VantorError::runtime(code));
  return {};
}

VantorEngineInstance::~VantorEngineInstance() {
  auto slot = handle.lock();
  if (!slot) return;  // the library record is still released below
  if (**slot != nullptr) {
    trace(*this, "drop finalize enter handle=" + pointer_text(**slot));
    library.entry_points.vantor_finalize(**slot);
    flush_c_streams();
    **slot = nullptr;
  }
  // Cleared after the handle is finalised, because the engine may use the texts up to then. A
  // poisoned lock skips the explicit clearing, and the member's own destructor releases the text.
  if (auto texts = config_cstrings.lock()) (*texts)->clear();
  if (auto run_log = run_log_file_path.lock()) (*run_log)->reset();
  // Also written when there was no handle to finalise, so a leave line without an enter line is
  // normal. The members, the library record among them, are destroyed after this.
  trace(*this, "drop finalize leave");
}

}  // namespace tavro::vantor
