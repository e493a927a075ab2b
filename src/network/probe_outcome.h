#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tavro::network {

// What one probe found: its label and, when it failed, why.
struct ConnectivityProbeOutcome {
  std::string label;
  std::optional<std::string> error;  // none: the probe succeeded
};

// How one probe task ended: with an outcome, or abnormally, with a one-line
// description of how the task ended instead.
using ProbeTaskEnd = std::expected<ConnectivityProbeOutcome, std::string>;

// Hands a probe task's end to its probe set. Called on the set's context
// thread; only the first call of each completion counts.
using ProbeFinish = std::function<void(ProbeTaskEnd)>;

}  // namespace tavro::network
