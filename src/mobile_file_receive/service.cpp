/*
 * Builds the receiver's service record in its stopped state, tears it down, and turns its status
 * into text. The platform layers and the status cell are put together once, at construction, and a
 * later start works through them. Release cuts the shell link first and lets go of the runtime
 * second, in the body rather than by member order. The text functions keep no state and work on
 * the values they are given.
 */
#include "mobile_file_receive/service.h"

#include "json/writer.h"
#include "mobile_file_receive/runtime.h"

namespace tavro::mobile_file_receive {

std::vector<platform::UdpTarget> default_route_probe_targets() {
  return {{"8.8.8.8", 80}, {"1.1.1.1", 80}, {"224.0.0.251", 5353}};
}

MobileReceivePlatform system_mobile_receive_platform() {
  // The limits are left out of the list and so keep their defaults: 30 seconds idle and 32
  // connections.
  return MobileReceivePlatform{platform::system_network_interfaces(), platform::avahi_dns_sd(),
                               platform::unmanaged_firewall_rules(), platform::system_computer_name(),
                               default_route_probe_targets()};
}

DesktopReceiveMobileFileService::DesktopReceiveMobileFileService(std::shared_ptr<StatusCell> status_cell,
                                                                 MobileReceivePlatform layers)
    : status(std::move(status_cell)), platform(std::move(layers)) {}

// A moved-from service holds neither app nor runtime, hence the check on app; its release then
// does nothing.
DesktopReceiveMobileFileService::~DesktopReceiveMobileFileService() {
  // Threads that outlive the service must not reach a shell that may be
  // going away with it.
  if (app) app->cut();
  // When this is the last share, the runtime's destructor stops it and waits for the accept thread
  // here.
  runtime.reset();
}

DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis) {
  return desktop_receive_service_new(now_millis, system_mobile_receive_platform());
}

DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis, MobileReceivePlatform platform) {
  DesktopReceiveMobileFileStatus status;
  status.updated_at = now_millis;
  return DesktopReceiveMobileFileService(std::make_shared<StatusCell>(status), std::move(platform));
}

const char* service_status_json_text(DesktopReceiveServiceStatus status) {
  switch (status) {
    case DesktopReceiveServiceStatus::Starting: return "starting";
    case DesktopReceiveServiceStatus::Started: return "started";
    case DesktopReceiveServiceStatus::Stopped: return "stopped";
  }
  // Reached only by a value outside the three enumerators; the switch has no default, so compilers
  // can warn when one is added.
  return "stopped";
}

const char* service_status_log_text(DesktopReceiveServiceStatus status) {
  switch (status) {
    case DesktopReceiveServiceStatus::Starting: return "Starting";
    case DesktopReceiveServiceStatus::Started: return "Started";
    case DesktopReceiveServiceStatus::Stopped: return "Stopped";
  }
  return "Stopped";
}

std::string write_desktop_receive_mobile_file_status(const DesktopReceiveMobileFileStatus& status) {
  json::Writer out;
  out.begin_object();
  out.key("serviceStatus");
  out.string(service_status_json_text(status.service_status));
  out.key("connectedDeviceCount");
  out.integer(status.connected_device_count);
  out.key("receiving");
  out.boolean(status.receiving);
  // The key is written either way, so a reader finds null instead of a missing field.
  out.key("lastError");
  if (status.last_error) out.string(*status.last_error);
  else out.null();
  out.key("updatedAt");
  out.integer(status.updated_at);
  out.end_object();
  return out.take();
}

}  // namespace tavro::mobile_file_receive
