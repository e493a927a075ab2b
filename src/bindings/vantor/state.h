// The engine bindings' managed state: the batch engine (`VantorState`) and
// the one live stream (`VantorStreamState`). Each guards its own parts.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace tavro::vantor {

// A loaded, initialised engine instance (defined with the batch binding).
struct EngineInstance;
// A created stream (defined with the stream binding).
struct StreamInstance;

struct VantorState {
  explicit VantorState(std::filesystem::path exe_dir) : exe_dir(std::move(exe_dir)) {}

  const std::filesystem::path exe_dir;
  std::mutex mutex;                          // guards `instance`
  std::shared_ptr<EngineInstance> instance;  // at most one
  std::atomic<bool> running{false};
  std::atomic<bool> initializing{false};
};

struct VantorStreamState {
  explicit VantorStreamState(std::filesystem::path exe_dir) : exe_dir(std::move(exe_dir)) {}

  const std::filesystem::path exe_dir;
  std::mutex mutex;                          // guards `stream`
  std::shared_ptr<StreamInstance> stream;    // shared with the calls using it
};

}  // namespace tavro::vantor
