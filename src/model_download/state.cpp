/*
 * Keeps the signals of running downloads by id and carries a cancel to them. The map and each
 * signal have their own lock: cancelling by id takes the map's first, then the signal's. Wake-ups
 * then run under both, so they must not take either again.
 */
#include "model_download/state.h"

namespace tavro::model_download {

ModelDownloadCancelSignal::Waiter::~Waiter() {
  if (signal_ == nullptr) return;
  // Waits for a cancel that is just calling wake-ups, so none runs after this returns. The signal
  // is held by a plain pointer and must outlive its waiters.
  std::lock_guard lock(signal_->mutex_);
  signal_->wakers_.erase(id_);
}

void ModelDownloadCancelSignal::cancel() {
  // Set before the lock is taken, so a registration either is found by the loop or sees the flag
  // itself. It can meet both, so a wake-up must tolerate repeated calls.
  canceled_.store(true);
  std::lock_guard lock(mutex_);
  for (auto& [id, wake] : wakers_) wake();
}

ModelDownloadCancelSignal::Waiter ModelDownloadCancelSignal::wake_on_cancel(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  auto& stored = wakers_.emplace(id, std::move(wake)).first->second;
  if (canceled_.load()) stored();
  return Waiter(this, id);
}

std::expected<CancelSignalPtr, RegisterError> model_download_register(ModelDownloadState& state, const std::string& id) {
  auto downloads = state.downloads.lock();
  if (!downloads) return std::unexpected(RegisterError{RegisterError::Kind::poisoned, std::string(lock_poisoned_text)});
  if ((*downloads)->contains(id)) {
    return std::unexpected(RegisterError{RegisterError::Kind::already_active, "Model download is already active: " + id});
  }
  auto signal = std::make_shared<ModelDownloadCancelSignal>();
  (*downloads)->emplace(id, signal);
  return signal;
}

void model_download_unregister(ModelDownloadState& state, const std::string& id, const CancelSignalPtr& signal) {
  auto downloads = state.downloads.lock();
  if (!downloads) return;
  const auto found = (*downloads)->find(id);
  if (found != (*downloads)->end() && found->second == signal) (*downloads)->erase(found);
}

std::expected<bool, std::string> model_download_cancel(ModelDownloadState& state, const std::string& id) {
  auto downloads = state.downloads.lock();
  if (!downloads) return std::unexpected(std::string(lock_poisoned_text));
  const auto found = (*downloads)->find(id);
  if (found == (*downloads)->end()) return false;
  found->second->cancel();
  return true;
}

}  // namespace tavro::model_download
