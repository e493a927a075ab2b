// The phone file receiver's managed state: the running receiver or none, its
// status under a lock of its own (shared with the receiver's threads), and
// the system layers the receiver works through.
//
// Guaranteed: one status cell serves the service's whole life; every
// runtime and every thread of a runtime shares it. Releasing the service
// stops a runtime it still holds (stop flag set, publishing ended, accept
// thread joined) and cuts its link to the shell.
// Threads: the service record is used under DesktopReceiveMobileFileServiceLock
// (main thread, the receiver commands); the status cell has its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mobile_file_receive/app_link.h"
#include "platform/computer_name.h"
#include "platform/dns_sd.h"
#include "platform/firewall_rules.h"
#include "platform/network_interfaces.h"
#include "shell/poison_mutex.h"

namespace tavro::mobile_file_receive {

// Written "starting", "started", "stopped" in JSON and "Starting",
// "Started", "Stopped" in log lines.
enum class DesktopReceiveServiceStatus { Starting, Started, Stopped };

struct DesktopReceiveMobileFileStatus {
  DesktopReceiveServiceStatus service_status = DesktopReceiveServiceStatus::Stopped;
  std::uint32_t connected_device_count = 0;
  bool receiving = false;
  std::optional<std::string> last_error;
  std::uint64_t updated_at = 0;

  friend bool operator==(const DesktopReceiveMobileFileStatus&, const DesktopReceiveMobileFileStatus&) = default;
};

using StatusCell = shell::PoisonMutex<DesktopReceiveMobileFileStatus>;

// What one phone may hold of the receiver.
struct MobileReceiveLimits {
  // A phone that sends nothing, or takes nothing of a reply, for this long is
  // dropped: its link has gone or it is stuck, and its transfer must not stay
  // "receiving" nor its connection be held for good.
  std::chrono::milliseconds idle_timeout{30'000};
  // Connections beyond this many at once are refused as they arrive: each
  // holds a thread and a descriptor, and a flood of silent ones would leave
  // the program none.
  std::uint32_t most_connections = 32;
};

// The system layers and settings of the receiver.
struct MobileReceivePlatform {
  std::shared_ptr<platform::NetworkInterfaces> interfaces;
  std::shared_ptr<platform::DnsSd> dns_sd;
  std::shared_ptr<platform::FirewallRules> firewall;
  std::shared_ptr<platform::ComputerName> computer_name;
  // Where a UDP socket is pointed to learn the default route's local address
  // when no interface has a usable one, tried in order.
  std::vector<platform::UdpTarget> route_probe_targets;
  MobileReceiveLimits limits;
};

// The default route probe's targets: two well-known public resolvers on UDP
// port 80 (nothing is sent to them), then the mDNS group.
std::vector<platform::UdpTarget> default_route_probe_targets();

// The system's layers: getifaddrs, Avahi, no firewall management, the
// computer's name; the default probe targets.
MobileReceivePlatform system_mobile_receive_platform();

// One running receiver (runtime.h).
struct MobileReceiveRuntime;

struct DesktopReceiveMobileFileService {
  std::shared_ptr<MobileReceiveRuntime> runtime;
  std::shared_ptr<StatusCell> status;
  MobileReceivePlatform platform;
  std::shared_ptr<AppLink> app = std::make_shared<AppLink>();

  DesktopReceiveMobileFileService(std::shared_ptr<StatusCell> status, MobileReceivePlatform platform);
  DesktopReceiveMobileFileService(DesktopReceiveMobileFileService&&) = default;
  DesktopReceiveMobileFileService& operator=(DesktopReceiveMobileFileService&&) = delete;
  ~DesktopReceiveMobileFileService();
};

// The receiver as it is managed: locked whole by its commands.
using DesktopReceiveMobileFileServiceLock = shell::PoisonMutex<DesktopReceiveMobileFileService>;

// The stopped receiver: no runtime, status stopped with 0 devices, not
// receiving, no error, updatedAt = `now_millis`, over the system's layers
// (or `platform`). Cannot fail.
DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis);
DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis, MobileReceivePlatform platform);

// The JSON text of a status: serviceStatus, connectedDeviceCount, receiving,
// lastError (null when none), updatedAt, in this order.
std::string write_desktop_receive_mobile_file_status(const DesktopReceiveMobileFileStatus& status);

// "starting"/"started"/"stopped" and "Starting"/"Started"/"Stopped".
const char* service_status_json_text(DesktopReceiveServiceStatus status);
const char* service_status_log_text(DesktopReceiveServiceStatus status);

}  // namespace tavro::mobile_file_receive
