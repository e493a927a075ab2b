// PoisonMutex<T>: a value behind a std::mutex that remembers when a holder left
// by an exception. A later lock() then fails with PoisonError, so callers can
// answer with their fixed "… lock poisoned" text instead of reading state that
// an aborted update may have left half-written.
//
// Guaranteed: lock() blocks until the mutex is free; it never throws. A guard
// destroyed while an exception that began inside its lifetime is in flight
// marks the mutex poisoned for good (clear_poison() undoes it).
// Not guaranteed: fairness between waiting threads.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace shell {

struct PoisonError {};

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
      owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    int exceptions_;
  };

  template <class... Args>
  explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Takes the lock. Fails, with the lock released again, when a former holder
  // left by an exception.
  std::expected<Guard, PoisonError> lock() {
    mutex_.lock();
    if (poisoned_.load()) {
      mutex_.unlock();
      return std::unexpected(PoisonError{});
    }
    return Guard(this);
  }

  bool is_poisoned() const { return poisoned_.load(); }
  void clear_poison() { poisoned_.store(false); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace shell
