#pragma once

#include <exception>
#include <string>

namespace tavro::network {

// A started probe. Destroying it stops the probe at once and releases its
// connection; its outcome, if it has not been handed over yet, never is.
class RunningProbe {
 public:
  virtual ~RunningProbe() = default;
};

// The one-line description of a probe task that ended by `failure` instead
// of yielding an outcome.
std::string describe_task_failure(std::exception_ptr failure);

}  // namespace tavro::network
