#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "network/connectivity_types.h"

namespace tavro::network {

inline constexpr std::size_t max_http_probes = 8;
inline constexpr std::size_t max_tcp_probes = 8;

struct HttpProbeRequest {
  std::string label;
  std::string url;  // unchanged
};

struct TcpProbeRequest {
  std::string label;
  std::string host;  // as the caller wrote it; the probe trims it
  std::uint16_t port = 0;
};

// The probes one check starts, each list in input order.
struct ProbePlan {
  std::vector<HttpProbeRequest> http;
  std::vector<TcpProbeRequest> tcp;

  // Every label in start order: the HTTP probes first, then the TCP probes.
  std::vector<std::string> labels() const;
};

// The first `max_http_probes` URLs and the first `max_tcp_probes` endpoints
// of `input`, labelled; further entries are dropped without a trace.
// Repeated entries stay repeated. Never fails and touches no network.
ProbePlan plan_probes(const NetworkConnectivityInput& input);

}  // namespace tavro::network
