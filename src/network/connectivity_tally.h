#pragma once

#include <optional>
#include <string>
#include <vector>

#include "network/probe_outcome.h"

namespace tavro::network {

inline constexpr std::string_view no_probes_error = "no connectivity probes provided";

// Folds probe task ends, in the order they finished, into the check's answer.
class ConnectivityTally {
 public:
  // Records one end. Returns the probe's label when it succeeded (the check
  // is then online and needs nothing more); a failure or an abnormal task end
  // becomes one entry of the failure summary instead.
  std::optional<std::string> record(const ProbeTaskEnd& end);

  // The failure entries joined by "; " in the order recorded, or
  // `no_probes_error` when nothing failed.
  std::string failure_summary() const;

 private:
  std::vector<std::string> failures_;
};

}  // namespace tavro::network
