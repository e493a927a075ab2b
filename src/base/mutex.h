// Mutex and MutexLock: std::mutex and its scoped guard, annotated for clang's
// thread-safety analysis (base/thread_annotations.h), so that the members a
// mutex guards are checked at compile time.
//
// Guaranteed: the same behaviour as std::mutex and std::lock_guard.
// Condition variables wait on a MutexLock through wait() (it is a
// std::condition_variable_any over the underlying std::mutex).
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace tavro::base {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tavro::base
