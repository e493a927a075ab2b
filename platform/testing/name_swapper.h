// Test helper: a thread that swaps two names in a folder back and forth
// (renameat2 RENAME_EXCHANGE, each swap one atomic step) until it goes, so a
// test can race its checks and opens against a folder that turns into a
// link and back.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace tavro::platform::testing {

class NameSwapper {
 public:
  NameSwapper(const std::filesystem::path& a, const std::filesystem::path& b)
      : thread_([this, a = a.string(), b = b.string()] {
          while (!stop_) {
            if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
            else failed_ = true;
          }
        }) {}
  ~NameSwapper() { stop(); }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

  // Ends the swapping; the names are then either way round.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long swaps() const { return swaps_; }
  // Whether a swap failed (the file system lacks RENAME_EXCHANGE, say).
  bool failed() const { return failed_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

}  // namespace tavro::platform::testing
