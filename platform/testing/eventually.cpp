/*
 * Polls a condition against a steady-clock deadline, checking the condition before the clock, so
 * that it runs at least once even with a zero limit.
 */
#include "platform/testing/eventually.h"

#include <thread>

namespace tavro::platform::testing {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tavro::platform::testing
