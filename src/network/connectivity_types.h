#pragma once

// The records of the "check_network_connectivity" command as plain values.
// Their JSON reading and writing live with the other command records; these
// are the shapes the check itself works with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::network {

// One TCP endpoint to try. The host is kept exactly as the caller wrote it;
// the probe trims it, and rejects an empty host or port 0 itself.
struct NetworkConnectivityProbe {
  std::string host;
  std::uint16_t port = 0;
};

struct NetworkConnectivityInput {
  std::optional<std::vector<std::string>> httpUrls;  // none counts as empty
  std::vector<NetworkConnectivityProbe> probes;
  std::optional<std::uint64_t> timeoutMs;  // per probe; none picks the default
};

// Unix epoch milliseconds, as wide as the reply's JSON form allows.
using UnixMillis = unsigned __int128;

struct NetworkConnectivityResult {
  bool online = false;
  UnixMillis checkedAt = 0;
  std::optional<std::string> successfulProbe;  // none when offline
  std::vector<std::string> attempted;          // every started probe, in start order
  std::optional<std::string> error;            // none when online
};

}  // namespace tavro::network
