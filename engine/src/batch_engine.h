#pragma once
// A batch engine: transcribes whole audio files, one run at a time, and can
// be told to stop a run from another thread. The library hands it out behind
// a handle (live_handles.h). A run of a long file is heard by a pool of
// workers, one per core the process may use (batch_hearing.h); the log
// callback hears whole lines from the pool's threads too, and none once the
// run has returned.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine_setup.h"
#include "run_control.h"
#include "test_hooks.h"
#include "vantor_abi.h"

namespace vantor {

class BatchEngine {
 public:
  BatchEngine(EngineSetup setup, TestHooks hooks);

  // Transcribes req.audio_path and fills resp (zero-filled by the caller) with
  // the batch data and diarization JSON, also when the result is empty. A
  // json_path gets a copy of the data JSON. Returns VANTOR_STOPPED when stop()
  // arrived during the run, VANTOR_RUNTIME_ERROR when another run is going on,
  // or the audio reader's code. cb, when given, hears progress lines.
  std::int32_t run(const VantorRunRequest& req, VantorResponse& resp, VantorLogCallback cb, void* user);

  // Asks a running run to end, every worker of it at its next block; no
  // effect on a later run.
  std::int32_t stop();

  // The handle was finalised: a run going on ends with VANTOR_STOPPED at its
  // next stop check, as after stop(), and a run that still starts (it found
  // the handle just before) ends so at once.
  void retire();

 private:
  bool stopped() const { return stop_requested_ || retired_; }
  bool wait_for_delay();  // false when stopped while waiting
  std::int32_t transcribe(const VantorRunRequest& req, VantorResponse& resp, const std::shared_ptr<RunControl>& control);
  void stop_run();  // stops the running run's control, if any

  EngineSetup setup_;
  TestHooks hooks_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> retired_{false};
  std::mutex delay_mutex_;
  std::condition_variable delay_cv_;
  std::mutex run_mutex_;
  std::shared_ptr<RunControl> run_;  // of the running run; under run_mutex_
};

// Releases what run() placed in resp and zeroes it.
void free_batch_response(VantorResponse& resp);

}  // namespace vantor
