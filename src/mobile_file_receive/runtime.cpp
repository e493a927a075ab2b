/*
 * Ends a running receiver in a fixed order and empties the publisher and thread members as it
 * goes, so that the destructor, after an explicit stop, finds nothing left to end or join.
 */
#include "mobile_file_receive/runtime.h"

#include "mobile_file_receive/log_target.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {

MobileReceiveRuntime::MobileReceiveRuntime(MdnsPublisher publisher, std::shared_ptr<std::atomic<bool>> flag,
                                           std::thread accept)
    : mdns_publisher(std::move(publisher)), stop_flag(std::move(flag)), accept_thread(std::move(accept)) {}

MobileReceiveRuntime::~MobileReceiveRuntime() { stop(); }

void MobileReceiveRuntime::stop() {
  if (stop_flag) stop_flag->store(true);
  if (mdns_publisher) {
    mdns_publisher_stop(*mdns_publisher);
    mdns_publisher.reset();
  }
  if (accept_thread) {
    // The flag is set by now; without it the join could wait on a loop never told to end.
    if (accept_thread->joinable()) accept_thread->join();
    accept_thread.reset();
  }
}

void mobile_receive_runtime_stop(DesktopReceiveMobileFileService& service) {
  // The move empties the service's pointer at once, so a second call returns early.
  auto runtime = std::move(service.runtime);
  if (!runtime) return;
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] stopping runtime");
  runtime->stop();
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] runtime stopped");
}

}  // namespace tavro::mobile_file_receive
