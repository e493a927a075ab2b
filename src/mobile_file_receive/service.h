// The phone file receiver's managed state: the running service or none, and
// its status under a lock of its own (shared with the service's threads).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/poison_mutex.h"

namespace tavro::mobile_file_receive {

enum class ServiceStatus { Stopped, Starting, Running, Failed };

struct DesktopReceiveMobileFileStatus {
  ServiceStatus service_status = ServiceStatus::Stopped;
  std::uint32_t connected_device_count = 0;
  bool receiving = false;
  std::optional<std::string> last_error;
  std::uint64_t updated_at = 0;
};

// The listener, its threads and the advertisement (built with the receiver).
struct RunningReceiveService;

struct DesktopReceiveMobileFileService {
  std::shared_ptr<RunningReceiveService> running;
  std::shared_ptr<shell::PoisonMutex<DesktopReceiveMobileFileStatus>> status;
};

// The receiver as it is managed: locked whole by its commands.
using DesktopReceiveMobileFileServiceLock = shell::PoisonMutex<DesktopReceiveMobileFileService>;

// The stopped receiver: no service, status stopped with 0 devices, not
// receiving, no error, updatedAt = `now_millis`. Cannot fail.
DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis);

}  // namespace tavro::mobile_file_receive
