#pragma once

#include <chrono>
#include <string>

#include "network/probe_set.h"

namespace tavro::network {

// Starts one HTTP probe as a task of `set`: a GET of `url`, unchanged, over
// a client built for this probe alone, bounded by `timeout` for connecting
// and for the whole request. Any response, whatever its status, is success
// and is dropped unread. A URL without the http or https scheme, one that
// does not parse, a client that cannot be built, a failed connection or the
// time-out end the task with the client's text for it. The request waits on
// a thread of its own; stopping the probe interrupts it and closes its
// connection without waiting for the server.
void connectivity_probe_http(ProbeSet& set, std::string url, std::string label,
                             std::chrono::milliseconds timeout);

}  // namespace tavro::network
