/*
 * Splits probe ends into a success, handed back at once as its label, and failures, kept as text
 * in arrival order until a summary is asked for.
 */
#include "network/connectivity_tally.h"

namespace tavro::network {

std::optional<std::string> ConnectivityTally::record(const ProbeTaskEnd& end) {
  if (!end) {
    // An abnormal end carries no label, so the entry cannot name its probe.
    failures_.push_back("probe task failed: " + end.error());
    return std::nullopt;
  }
  if (!end->error) return end->label;
  failures_.push_back(end->label + ": " + *end->error);
  return std::nullopt;
}

std::string ConnectivityTally::failure_summary() const {
  if (failures_.empty()) return std::string{no_probes_error};
  std::string summary;
  for (const auto& failure : failures_) {
    if (!summary.empty()) summary += "; ";
    summary += failure;
  }
  return summary;
}

}  // namespace tavro::network
