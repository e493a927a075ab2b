/*
 * Measures what a stretch of work costs the process in CPU time and, where the kernel grants a
 * counter, in user-space instructions. The constructor starts both measurements, stop() reads them
 * and the destructor closes the counter. When the counter cannot be opened, fd_ is negative and
 * only CPU time is filled in.
 */
#include "cpu_meter.h"

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sched.h>

#include <ctime>
#include <stdexcept>

namespace wer {

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::vector<int> usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("no CPU affinity");
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

CpuMeter::CpuMeter() {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  // Threads started after the counter opens are counted too; those already running are not.
  attr.inherit = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  if (fd_ >= 0) {
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  cpu_started_ = process_cpu_seconds();
}

CpuMeter::~CpuMeter() {
  if (fd_ >= 0) close(fd_);
}

Cost CpuMeter::stop() {
  Cost c;
  c.cpu_seconds = process_cpu_seconds() - cpu_started_;
  if (fd_ >= 0) {
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    std::uint64_t count = 0;
    // A failed read or a zero count leaves instructions at its initial state.
    if (read(fd_, &count, sizeof count) == sizeof count && count > 0) c.instructions = count;
  }
  return c;
}

}  // namespace wer
