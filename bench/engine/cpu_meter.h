#pragma once
// What a piece of work costs this process: CPU seconds of all its threads
// and, where the kernel lets a process count its own, the user-space
// instructions retired (threads started during the measurement included once
// they have ended). Instruction counts do not change with the load of other
// programs on a shared machine, CPU seconds do a little.
#include <cstdint>
#include <optional>
#include <vector>

namespace wer {

// CPU seconds of every thread of this process so far.
double process_cpu_seconds();

// The CPUs this process may run on, in order; throws when the kernel will
// not say.
std::vector<int> usable_cpus();

struct Cost {
  double cpu_seconds = 0;
  std::optional<std::uint64_t> instructions;
};

class CpuMeter {
 public:
  CpuMeter();  // starts measuring
  ~CpuMeter();
  CpuMeter(const CpuMeter&) = delete;
  CpuMeter& operator=(const CpuMeter&) = delete;
  Cost stop();

 private:
  double cpu_started_;
  int fd_ = -1;
};

}  // namespace wer
