// MobileReceiveRuntime: one running receiver: its publishing, its stop flag
// and its accept thread. Connection threads are not part of it: they hold
// their own shares and end by themselves once the flag is set.
//
// Guaranteed: stopping sets the flag (once, sequentially consistent), ends
// the publishing (registrations withdrawn, responders joined after their
// goodbyes), then joins the accept thread. A runtime released without a
// stop is stopped the same way first; one already stopped is not stopped
// again.
// Threads: created, stopped and released on the main thread under the
// service lock.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "mobile_file_receive/mdns_publisher.h"
#include "mobile_file_receive/service.h"

namespace tavro::mobile_file_receive {

struct MobileReceiveRuntime {
  std::optional<MdnsPublisher> mdns_publisher;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::optional<std::thread> accept_thread;

  MobileReceiveRuntime(MdnsPublisher publisher, std::shared_ptr<std::atomic<bool>> flag, std::thread accept);
  MobileReceiveRuntime(const MobileReceiveRuntime&) = delete;
  MobileReceiveRuntime& operator=(const MobileReceiveRuntime&) = delete;
  ~MobileReceiveRuntime();

  // The flag set, the publishing ended, the accept thread joined.
  void stop();
};

// Takes the runtime out of the service and stops it, with its log lines;
// without a runtime nothing happens. The status is left to the caller.
void mobile_receive_runtime_stop(DesktopReceiveMobileFileService& service);

}  // namespace tavro::mobile_file_receive
