/*
 * Races the planned probes inside one ProbeSet and takes their ends one by one, in finishing
 * order, until the tally hands back a label or no end is left. That label alone decides between
 * online and offline. The threaded entry point runs the same blocking call and packs its result or
 * exception into one value for `done`.
 */
#include "network/check_network_connectivity.h"

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "network/connectivity_tally.h"
#include "network/http_probe.h"
#include "network/probe_plan.h"
#include "network/probe_set.h"
#include "network/probe_timeout.h"
#include "network/tcp_probe.h"

namespace tavro::network {

NetworkConnectivityResult check_network_connectivity(const NetworkConnectivityInput& input,
                                                     const WallClock& clock) {
  const auto timeout = probe_timeout(input.timeout_ms);
  const ProbePlan plan = plan_probes(input);

  NetworkConnectivityResult result;
  result.attempted = plan.labels();
  ConnectivityTally tally;
  {
    // Leaving this scope discards the set, which stops the probes still
    // running at the first success.
    ProbeSet probes;
    for (const auto& probe : plan.http) {
      connectivity_probe_http(probes, probe.url, probe.label, timeout);
    }
    for (const auto& probe : plan.tcp) {
      connectivity_probe_tcp(probes, probe.host, probe.port, probe.label, timeout);
    }
    while (!result.successful_probe) {
      auto end = probes.next_finished();
      // No end left means that each started probe has failed, or that the plan was empty.
      if (!end) break;
      result.successful_probe = tally.record(*end);
    }
    // Read while the set still exists, so stopping the remaining probes cannot delay the time
    // stamp.
    result.checked_at = base::unix_millis_at(clock());
  }
  result.online = result.successful_probe.has_value();
  if (!result.online) result.error = tally.failure_summary();
  return result;
}

void start_network_connectivity_check(NetworkConnectivityInput input, ConnectivityCheckDone done,
                                      WallClock clock) {
  std::thread([input = std::move(input), done = std::move(done), clock = std::move(clock)] {
    // `done` is called outside the try, so an exception of its own cannot lead to a second call.
    ConnectivityCheckEnd end = [&]() -> ConnectivityCheckEnd {
      try {
        return check_network_connectivity(input, clock);
      } catch (...) {
        return std::unexpected(std::current_exception());
      }
    }();
    done(std::move(end));
  }).detach();
}

}  // namespace tavro::network
