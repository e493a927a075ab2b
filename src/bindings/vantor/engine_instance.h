// One batch engine: a loaded engine library and at most one engine handle,
// with the texts whose pointers the engine was given.
//
// Guaranteed: every engine call goes through the instance's own entry points,
// is followed by a flush of the C streams, and has its trace lines in the
// engine trace log. The engine is never given a handle that was finalised:
// the handle is cleared under "handle" when it is finalised. A run holds
// "handle" only to copy the handle, so engine_stop reaches a running run.
// The texts whose pointers went into the configuration stay alive until the
// handle is finalised or initialised again. The last reference finalises the
// handle (engine_drop), on the thread that drops it.
// Not guaranteed: two runs on one instance; the second fails with
// already_running.
// Thread rule: any thread; lock order "handle", "config_cstrings",
// "run_log_file_path".
#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "bindings/vantor/vantor_error.h"
#include "bindings/vantor_sys/engine_loader.h"
#include "records/init_config.h"
#include "shell/poison_mutex.h"

namespace tavro::vantor {

struct VantorEngineInstance {
  explicit VantorEngineInstance(vantor_sys::LoadedEngineLibrary library) : library(std::move(library)) {}
  ~VantorEngineInstance();  // engine_drop
  VantorEngineInstance(const VantorEngineInstance&) = delete;
  VantorEngineInstance& operator=(const VantorEngineInstance&) = delete;

  vantor_sys::LoadedEngineLibrary library;
  shell::PoisonMutex<void*> handle{nullptr};  // null: none
  shell::PoisonMutex<std::vector<CText>> config_cstrings;
  shell::PoisonMutex<std::optional<CText>> run_log_file_path;
  std::atomic<bool> running{false};
};

// The data and diarization texts of one run; none when the engine gave a
// null pointer or a size of 0.
struct RunOutput {
  std::optional<std::string> data;
  std::optional<std::string> diarization;
};

// Creates the engine handle from `config` (the record written field by
// field over the engine's defaults; a text only when it is not blank).
// Fails with already_running while a run is going on, initialization with
// vantor_init's code, invalid_utf8, lock_poisoned.
std::expected<void, VantorError> engine_initialize(VantorEngineInstance& instance, const records::InitConfig& config,
                                                   const std::optional<std::string>& run_log_file_path);

// One transcription of `audio_path` (given unchanged) with an optional JSON
// path (none when blank). The engine's log callback writes to the run log.
// Fails with already_running, not_initialized, invalid_utf8, lock_poisoned,
// runtime with vantor_run's code.
std::expected<RunOutput, VantorError> engine_run(VantorEngineInstance& instance, const std::string& audio_path,
                                                 const std::optional<std::string>& json_path);

// Asks a running run to stop. Fails with not_initialized, lock_poisoned,
// runtime with vantor_stop's code.
std::expected<void, VantorError> engine_stop(VantorEngineInstance& instance);

}  // namespace tavro::vantor
