// Resident memory of the benchmark's own process, from /proc/self/status.
// Linux only; any thread, though a watch measures the whole process.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>

namespace tavro::bench {

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when absent.
inline long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == field) {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// The growth of resident memory over a stretch: the kernel's peak mark is
// reset at the start and read at the end. Sampling the size from a thread
// instead slowed what it watched by a quarter.
class RssWatch {
 public:
  RssWatch() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = status_kib("VmRSS:");
  }
  // The highest the resident size went above the start.
  long growth_kib() const { return std::max(0L, status_kib("VmHWM:") - base_); }
  // Where the resident size is now, above the start.
  long kept_kib() const { return std::max(0L, status_kib("VmRSS:") - base_); }

 private:
  long base_ = 0;
};

}  // namespace tavro::bench
