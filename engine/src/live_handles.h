#pragma once
// The handles the library has handed out and not yet taken back. Every entry
// point looks its handle up here before touching an engine, so a handle that
// was finalised or destroyed, one of the other kind, or a pointer the library
// never made is told apart from a live one without reading through it.
//
// Guaranteed: a handle is a number, never an address, and never handed out
// twice in the life of the process, so a stale handle cannot name a newer
// engine; find() returns a shared reference, so an engine taken out while a
// call is still using it lives until that call ends; the lock is never held
// while an engine is released (the caller drops its reference after take()).
// Not guaranteed: anything about an engine once it has been taken out.
// Thread rule: any thread; one lock guards the table.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace vantor {

template <typename... Kinds>
class LiveHandles {
 public:
  // Registers an engine and returns its new handle.
  template <typename Engine>
  void* add(std::shared_ptr<Engine> engine) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t id = ++last_id_;
    live_.emplace(id, std::move(engine));
    return reinterpret_cast<void*>(id);
  }

  // The live engine of that kind behind the handle, or null.
  template <typename Engine>
  std::shared_ptr<Engine> find(void* handle) const {
    std::lock_guard lock(mutex_);
    const auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == live_.end()) return nullptr;
    const auto* engine = std::get_if<std::shared_ptr<Engine>>(&it->second);
    return engine != nullptr ? *engine : nullptr;
  }

  // Takes the engine of that kind out; the handle is stale from then on.
  // Null when the handle is not a live one of that kind.
  template <typename Engine>
  std::shared_ptr<Engine> take(void* handle) {
    std::lock_guard lock(mutex_);
    const auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == live_.end() || !std::holds_alternative<std::shared_ptr<Engine>>(it->second)) return nullptr;
    auto engine = std::get<std::shared_ptr<Engine>>(std::move(it->second));
    live_.erase(it);
    return engine;
  }

 private:
  mutable std::mutex mutex_;
  std::uintptr_t last_id_ = 0;                                                     // under mutex_
  std::unordered_map<std::uintptr_t, std::variant<std::shared_ptr<Kinds>...>> live_;  // under mutex_
};

}  // namespace vantor
