// StateRegistry: the managed state objects of the application, one per type.
// Commands and handlers find an object by its type.
//
// Guaranteed: manage<T>() registers at most one T; a second registration of
// the same type is a fatal error of the shell (the process aborts with a
// message naming the type). Registered objects live as long as the registry
// and keep their address. Lookups are safe from any thread.
// Not guaranteed: objects are never removed; there is no per-object locking
// here (each object guards itself, see PoisonMutex).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace shell {

class StateRegistry {
 public:
  template <class T>
  T& manage(std::shared_ptr<T> object) {
    tavro::base::MutexLock lock(mutex_);
    const std::type_index key(typeid(T));
    if (objects_.contains(key)) {
      std::fprintf(stderr, "state for type '%s' is already managed\n", typeid(T).name());
      std::abort();
    }
    T& ref = *object;
    objects_.emplace(key, std::shared_ptr<void>(std::move(object)));
    order_.push_back(key);
    return ref;
  }

  // The object of type T, or nullptr when none is registered.
  template <class T>
  std::shared_ptr<T> try_get() const {
    tavro::base::MutexLock lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The object of type T; a missing one is a programming error and aborts.
  template <class T>
  T& get() const {
    auto found = try_get<T>();
    if (!found) {
      std::fprintf(stderr, "state for type '%s' is not managed\n", typeid(T).name());
      std::abort();
    }
    return *found;
  }

  // Registration order, for start-up checks.
  std::vector<std::type_index> order() const {
    tavro::base::MutexLock lock(mutex_);
    return order_;
  }

 private:
  mutable tavro::base::Mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_ GUARDED_BY(mutex_);
  std::vector<std::type_index> order_ GUARDED_BY(mutex_);
};

}  // namespace shell
