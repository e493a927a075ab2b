#pragma once
// What the threads of one batch run share with the engine that runs it: the
// stop, and the caller's log callback.
//
// Guaranteed: the callback hears whole lines, one call at a time, from
// whichever thread logs; none once close_log() has returned (the caller's
// callback and its data may be gone then). A stop wakes every thread that
// waits on changed() under mutex().
// Not guaranteed: the order of lines logged at once by two threads.
// Thread rule: any thread. One lock guards the log, another the run's shared
// state that its threads wait on (mutex()); no line is logged under the
// second.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "vantor_abi.h"

namespace vantor {

class RunControl {
 public:
  RunControl(VantorLogCallback cb, void* user) : cb_(cb), user_(user) {}
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  void stop();
  bool stopped() const { return stopped_; }

  void log(const std::string& line);
  void close_log();

  // For the run's shared state: waiters on changed() under mutex() wake at
  // a stop, and at each change the state's owner notifies.
  std::mutex& mutex() { return mutex_; }
  std::condition_variable& changed() { return changed_; }

 private:
  std::atomic<bool> stopped_{false};  // set under mutex_, read anywhere
  std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex log_mutex_;
  VantorLogCallback cb_;  // under log_mutex_; null once closed
  void* user_;            // under log_mutex_
};

}  // namespace vantor
