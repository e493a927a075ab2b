/*
 * Checks when a PoisonMutex becomes poisoned, that clearing restores access, and that its guards
 * exclude other threads.
 */
#include "shell/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace shell {
namespace {

TEST(PoisonMutex, HolderLeavingByExceptionPoisonsLaterLocks) {
  PoisonMutex<int> m(1);
  try {
    auto guard = m.lock();
    ASSERT_TRUE(guard.has_value());
    **guard = 2;
    // Unwinding destroys the guard with one exception in flight against none at lock time; 1 > 0
    // poisons.
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.is_poisoned());
  EXPECT_FALSE(m.lock().has_value());
  m.clear_poison();
  auto again = m.lock();
  ASSERT_TRUE(again.has_value());
  // Poisoning rolls nothing back: the 2 written before the throw is still there.
  EXPECT_EQ(**again, 2);
}

TEST(PoisonMutex, LockTakenWhileAnotherExceptionIsInFlightIsNotPoisonedByIt) {
  PoisonMutex<int> m(0);
  struct LocksInDestructor {
    PoisonMutex<int>& m;
    ~LocksInDestructor() {
      // One exception is already in flight here and still one when the guard goes, so 1 > 1 is
      // false.
      auto g = m.lock();
      if (g) **g = 7;
    }
  };
  try {
    LocksInDestructor l{m};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(**m.lock(), 7);
}

TEST(PoisonMutex, GuardsExcludeEachOther) {
  PoisonMutex<long> m(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // The temporary guard lives until the full expression ends, which keeps the increment under
      // the lock.
      for (int i = 0; i < 10000; ++i) ++**m.lock();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(**m.lock(), 80000);
}

}  // namespace
}  // namespace shell
