/*
 * Turns a connectivity request into capped lists of labelled HTTP and TCP probes, without starting
 * any of them.
 */
#include "network/probe_plan.h"

#include <algorithm>

#include "network/probe_label.h"

namespace tavro::network {

std::vector<std::string> ProbePlan::labels() const {
  std::vector<std::string> labels;
  labels.reserve(http.size() + tcp.size());
  for (const auto& probe : http) labels.push_back(probe.label);
  for (const auto& probe : tcp) labels.push_back(probe.label);
  return labels;
}

ProbePlan plan_probes(const NetworkConnectivityInput& input) {
  ProbePlan plan;
  if (input.http_urls) {
    // Each list has its own cap and unused room is not passed on: 10 URLs and 2 endpoints give 8
    // and 2 probes.
    const auto count = std::min(input.http_urls->size(), max_http_probes);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& url = (*input.http_urls)[i];
      plan.http.push_back({http_probe_label(url), url});
    }
  }
  const auto count = std::min(input.probes.size(), max_tcp_probes);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& probe = input.probes[i];
    // The label shows the trimmed host, while the request keeps the host as written.
    plan.tcp.push_back({tcp_probe_label(probe.host, probe.port), probe.host, probe.port});
  }
  return plan;
}

}  // namespace tavro::network
