// The model downloads in progress: model id → the download's cancel signal,
// through which a cancel command reaches a running download.
//
// Guaranteed: at most one entry per id; an entry is removed only by the one
// that put it there (unregister compares the signal itself, not its id), so
// a later download of the same id keeps its entry. The lock is held only for
// the map operations, never across waiting or input/output. A lock whose
// holder left by an exception stays poisoned: register, claim and cancel
// then fail with "Model download state lock poisoned"; unregister does
// nothing.
// Thread rule: every function here may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/poison_mutex.h"

namespace tavro::model_download {

// One download's cancel flag and the wake-ups of those waiting on it. The
// flag only ever goes from not canceled to canceled.
class ModelDownloadCancelSignal {
 public:
  // A registered wake-up; it is never called once this is destroyed.
  class Waiter {
   public:
    Waiter(Waiter&& other) noexcept : signal_(std::exchange(other.signal_, nullptr)), id_(other.id_) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    Waiter& operator=(Waiter&&) = delete;
    ~Waiter();

   private:
    friend class ModelDownloadCancelSignal;
    Waiter(ModelDownloadCancelSignal* signal, std::uint64_t id) : signal_(signal), id_(id) {}
    ModelDownloadCancelSignal* signal_;
    std::uint64_t id_;
  };

  bool is_canceled() const { return canceled_.load(); }
  // Sets the flag, then calls every registered wake-up on this thread.
  void cancel();
  // Registers `wake` and then reads the flag again: when the signal is
  // already canceled, `wake` is called at once, so a cancel that lands
  // between a caller's own look at the flag and this registration is not
  // lost. `wake` must be quick and must not throw (it runs under a lock).
  Waiter wake_on_cancel(std::function<void()> wake);

 private:
  std::atomic<bool> canceled_{false};
  std::mutex mutex_;
  std::map<std::uint64_t, std::function<void()>> wakers_;
  std::uint64_t next_id_ = 0;
};

using CancelSignalPtr = std::shared_ptr<ModelDownloadCancelSignal>;

struct ModelDownloadState {
  shell::PoisonMutex<std::map<std::string, CancelSignalPtr>> downloads;
};

inline constexpr std::string_view lock_poisoned_text = "Model download state lock poisoned";

// What a download that was canceled ends with.
inline constexpr std::string_view canceled_text = "Model download canceled";

struct RegisterError {
  enum class Kind { already_active, poisoned } kind;
  std::string text;  // "Model download is already active: <id>" or the poisoned text
};

// Enters a new download of `id` with a fresh signal.
std::expected<CancelSignalPtr, RegisterError> model_download_register(ModelDownloadState& state, const std::string& id);

// Removes the entry of `id` when it is `signal` itself.
void model_download_unregister(ModelDownloadState& state, const std::string& id, const CancelSignalPtr& signal);

// Sets the signal of the download of `id` and wakes it; true when there was
// one. The entry stays until its download ends.
std::expected<bool, std::string> model_download_cancel(ModelDownloadState& state, const std::string& id);

}  // namespace tavro::model_download
