// The bodies of the batch engine commands ("vantor_init", "vantor_process",
// "vantor_stop", "vantor_finalize", "vantor_append_trace_log"), split where
// the command bridge moves to the blocking pool: a *_begin part that only
// looks, locks briefly and copies (on the async pool), and a *_task part
// that does the engine work (on the blocking pool). Decoding the arguments,
// the crash-report hand-over and the replies are the bridge's.
//
// Guaranteed: the state's lock is held only to test, copy, take or swap the
// instance reference, never during an engine call made by the command
// itself, so "vantor_stop" reaches a running "vantor_process"; an instance
// replaced or taken out while a job still uses it is finalised when that job
// drops its reference. Error texts are the pages' texts. Log lines go to
// "tavrodesktop_lib::bindings::vantor::commands".
// Thread rule: any thread.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bindings/vantor/state.h"
#include "records/init_config.h"
#include "records/replies.h"

namespace tavro::vantor {

inline constexpr std::string_view kCommandsLogTarget = "tavrodesktop_lib::bindings::vantor::commands";

// Clears "vantor_init"'s in-progress flag when it is destroyed: after the
// blocking work, or when that work is dropped without running.
class InitInProgress {
 public:
  explicit InitInProgress(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  InitInProgress(InitInProgress&&) noexcept = default;
  InitInProgress& operator=(InitInProgress&&) noexcept = default;
  ~InitInProgress() {
    if (flag_) flag_->store(false);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// What "vantor_init" hands to its blocking work.
struct InitStart {
  std::filesystem::path exe_dir;
  std::optional<std::string> run_log_file_path;
  InitInProgress in_progress;
};

// Copies the folder, creates this call's run log (before the flag is
// tested, so a refused call leaves one too) and sets the in-progress flag.
// Fails with "Initialization already in progress" when it was set.
std::expected<InitStart, std::string> vantor_init_begin(VantorState& state);

// Loads a new instance, initialises it and puts it in the state in place of
// the previous one; "Vantor initialized successfully". Fails with the load,
// initialisation and "Vantor state lock poisoned" texts, leaving the state's
// instance as it was.
std::expected<std::string, std::string> vantor_init_task(VantorState& state, const records::InitConfig& config,
                                                         const std::filesystem::path& exe_dir,
                                                         const std::optional<std::string>& run_log_file_path);

// Logs "[vantor-ipc] process request …" and takes a reference to the
// current instance. Fails with "Vantor state lock poisoned" or "Vantor not
// initialized. Call vantor_init first.".
std::expected<std::shared_ptr<VantorEngineInstance>, std::string> vantor_process_begin(
    VantorState& state, const std::string& audio_path, const std::optional<std::string>& json_path);

// One run on the instance; every engine failure is inside the result.
records::VantorProcessResult vantor_process_task(std::shared_ptr<VantorEngineInstance> instance,
                                                 const std::string& audio_path,
                                                 const std::optional<std::string>& json_path);

// Logs "[vantor-ipc] stop request" and takes a reference to the current
// instance. Fails with "Vantor state lock poisoned" or "Vantor stop failed:
// no active handle".
std::expected<std::shared_ptr<VantorEngineInstance>, std::string> vantor_stop_begin(VantorState& state);

// Asks the engine to stop the instance's run.
std::expected<void, std::string> vantor_stop_task(std::shared_ptr<VantorEngineInstance> instance);

// Empties the state; the instance is finalised here, under the lock, unless a
// job still holds it. Nothing to release is no error. Fails with "Vantor
// state lock poisoned".
std::expected<void, std::string> vantor_finalize(VantorState& state);

// Appends the page's line to the engine trace log.
std::expected<void, std::string> vantor_append_trace_log_task(const std::filesystem::path& exe_dir,
                                                              const std::string& message);

}  // namespace tavro::vantor
