#pragma once
// A batch engine handle: transcribes whole audio files, one run at a time,
// and can be told to stop a run from another thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine_setup.h"
#include "test_hooks.h"
#include "vantor_abi.h"

namespace vantor {

class BatchEngine {
 public:
  static constexpr std::uint64_t kMagic = 0x76616e746f726261;  // tells handles apart

  BatchEngine(EngineSetup setup, TestHooks hooks);

  // Transcribes req.audio_path and fills resp (zero-filled by the caller) with
  // the batch data and diarization JSON, also when the result is empty. A
  // json_path gets a copy of the data JSON. Returns VANTOR_STOPPED when stop()
  // arrived during the run, VANTOR_RUNTIME_ERROR when another run is going on,
  // or the audio reader's code. cb, when given, hears progress lines.
  std::int32_t run(const VantorRunRequest& req, VantorResponse& resp, VantorLogCallback cb, void* user);

  // Asks a running run to end; no effect on a later run.
  std::int32_t stop();

  std::uint64_t magic() const { return magic_; }

 private:
  bool wait_for_delay();  // false when stopped while waiting

  std::uint64_t magic_ = kMagic;
  EngineSetup setup_;
  TestHooks hooks_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::mutex delay_mutex_;
  std::condition_variable delay_cv_;
};

// Releases what run() placed in resp and zeroes it.
void free_batch_response(VantorResponse& resp);

}  // namespace vantor
