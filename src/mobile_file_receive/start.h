// Bringing the receiver from any state to a running runtime: stop a running
// one, publish "starting", prepare the "audio" folder, see to the firewall
// rules, listen on TCP port 8080 of every IPv4 address, start publishing and
// the accept thread, store the runtime, publish "started".
//
// Guaranteed: on a failure before the runtime is stored nothing it made
// keeps running (listener closed, publishing withdrawn) and the status is
// stopped with the error as lastError; the "audio" folder stays. The
// listener has SO_REUSEADDR, so a restart while phones are still connected
// to the old runtime binds again.
// Threads: main thread, with the service lock held by the caller.
#pragma once

#include <expected>
#include <string>

#include "mobile_file_receive/service.h"
#include "shell/app_handle.h"

namespace tavro::mobile_file_receive {

struct FirewallRule {
  const char* name;
  const char* protocol;
  std::uint16_t port;
};

inline constexpr FirewallRule kFirewallRules[] = {
    {"TavroDesktop Receive Mobile File TCP 8080", "TCP", 8080},
    {"TavroDesktop Receive Mobile File mDNS UDP 5353", "UDP", 5353},
};

inline constexpr int kListenBacklog = 128;

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_service_start(
    DesktopReceiveMobileFileService& service, shell::AppHandle& app);

}  // namespace tavro::mobile_file_receive
