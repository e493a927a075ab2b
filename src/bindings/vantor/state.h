// The engine bindings' managed state: the batch engine (`VantorState`) and
// the one live stream (`VantorStreamState`).
//
// Guaranteed: each state's lock guards only its slot, and is held only to
// read, take or replace the shared reference in it, never during engine
// work; an instance is released when its last reference goes, on the thread
// that drops it (under the slot's lock when the slot held the last one). A
// holder that left by an exception poisons the lock for good ("Vantor state
// lock poisoned", "Vantor stream state lock poisoned").
// Thread rule: any thread. The executable folder never changes and is read
// without a lock.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "shell/poison_mutex.h"

namespace tavro::vantor {

// A loaded, initialised batch engine (engine_instance.h).
struct VantorEngineInstance;
// A loaded engine library with its one stream (stream_instance.h).
struct VantorStreamInstance;

struct VantorState {
  explicit VantorState(std::filesystem::path exe_dir) : exe_dir(std::move(exe_dir)) {}

  const std::filesystem::path exe_dir;
  // True while a "vantor_init" works; shared with that call's task, which
  // clears it when it ends or is dropped.
  const std::shared_ptr<std::atomic<bool>> init_in_progress = std::make_shared<std::atomic<bool>>(false);
  // The current instance, none at start.
  shell::PoisonMutex<std::shared_ptr<VantorEngineInstance>> instance;
};

struct VantorStreamState {
  explicit VantorStreamState(std::filesystem::path exe_dir) : exe_dir(std::move(exe_dir)) {}

  const std::filesystem::path exe_dir;
  // The current stream, none at start.
  shell::PoisonMutex<std::shared_ptr<VantorStreamInstance>> stream;
};

}  // namespace tavro::vantor
