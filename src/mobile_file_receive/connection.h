// One phone connection, served on its own thread until it ends: probes are
// answered and end the connection; each accepted header is followed by its
// file body (file_body.h); any number of transfers share one connection.
// Errors are logged ("receive failed: …") and end the connection; nothing is
// ever reported to the phone.
//
// Guaranteed: the socket is closed on every way out. With the stop flag set
// the connection ends within about one socket time-out (kSocketTimeout),
// whether the phone is silent or has stopped taking a reply, shut down in
// both directions, without a "receive failed" line. A phone that makes no
// progress for the limits' idle time-out, between messages or inside one,
// ends it with "receive failed: …Connection timed out (os error 110)".
// receivingCount is raised once and lowered once around every file body.
// Threads: the connection's own thread; it shares only the counters, the
// status cell and the stop flag.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "mobile_file_receive/app_link.h"
#include "mobile_file_receive/service.h"
#include "mobile_file_receive/status.h"

namespace tavro::mobile_file_receive {

struct ConnectionContext {
  int stream = -1;  // owned
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<MobileReceiveCounters> counters;
  std::shared_ptr<StatusCell> status;
  std::shared_ptr<AppLink> app;
  std::filesystem::path audio_dir;
  MobileReceiveLimits limits;
};

void mobile_receive_connection(ConnectionContext context);

}  // namespace tavro::mobile_file_receive
