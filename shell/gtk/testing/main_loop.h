#pragma once
// For the toolkit's tests: runs the default main context until a condition
// holds, so that a test waits for the page or the toolkit without sleeping.
#include <glib.h>

#include <chrono>

namespace shell::gtk::testing {

// Runs the main loop until `done()` or `limit` has gone; true when done.
template <typename F>
bool pump_until(F done, std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

}  // namespace shell::gtk::testing
