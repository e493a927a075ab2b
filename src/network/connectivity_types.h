#pragma once

// The records of the "check_network_connectivity" command, as the check
// works with them: the same types that the command's JSON is read into and
// written from.

#include "records/replies.h"
#include "records/service_inputs.h"

namespace tavro::network {

// One TCP endpoint to try. The host is kept exactly as the caller wrote it;
// the probe trims it, and rejects an empty host or port 0 itself.
using NetworkConnectivityProbe = records::NetworkConnectivityProbe;

// http_urls: none counts as empty; timeout_ms: per probe, none picks the
// default.
using NetworkConnectivityInput = records::NetworkConnectivityInput;

// Unix epoch milliseconds, as wide as the reply's JSON form allows.
using UnixMillis = unsigned __int128;

// successful_probe and error: none when offline and online respectively;
// attempted: every started probe, in start order.
using NetworkConnectivityResult = records::NetworkConnectivityResult;

}  // namespace tavro::network
