#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "network/probe_set.h"

namespace tavro::network {

// Starts one TCP probe as a task of `set`. The task trims `host` of Unicode
// white space; a blank host ends it with "empty host", port 0 (tested after
// the host) with "invalid port", both without network use. Otherwise an IP
// literal is used as it is and a name is looked up, and the addresses are
// tried one after another; lookup and connection attempts share one deadline
// of `timeout` from the probe's start, and passing it ends the task with
// "timeout". The first accepted connection is closed at once, nothing sent,
// and the outcome has no error; a failed lookup gives the resolver's text, an
// empty one "could not resolve to any address", and when every address fails
// the last connection error's system text.
void connectivity_probe_tcp(ProbeSet& set, std::string host, std::uint16_t port, std::string label,
                            std::chrono::milliseconds timeout);

}  // namespace tavro::network
