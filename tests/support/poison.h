// Test hook: leaves a PoisonMutex poisoned the way production code would,
// by a holder that leaves through an exception.
#pragma once

#include <stdexcept>

#include "shell/poison_mutex.h"

namespace tavro::testing_support {

template <class T>
void poison(shell::PoisonMutex<T>& mutex) {
  try {
    auto held = mutex.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace tavro::testing_support
