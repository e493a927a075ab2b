// The system's DNS-SD service: registering one service instance, with an
// address record for its host name, on one interface.
//
// On Linux this is Avahi (libavahi-client over the system D-Bus, with a
// threaded poll): each registration is one entry group holding the service
// and the host's address record, the latter without a reverse entry. Without
// a running daemon every registration fails with Avahi's error number.
//
// Guaranteed: a status is 0 for success, otherwise the system's error number
// (Avahi's AVAHI_ERR_* values, all negative). A registration is withdrawn at
// most once: by withdraw() or, when that was not called, by its destructor.
// The completion callback runs on the DNS-SD service's own thread, at most
// once per outcome the service reports, and never after withdraw() returned.
// Threads: register_service and a registration's members from any thread,
// one caller at a time per registration.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavro::platform {

struct DnsSdService {
  std::string instance_label;   // "DESKTOP-AB12CD"
  std::string service_type;     // "_zembrolin._tcp", in the domain "local"
  std::string host_name;        // "tavro-desktop-ab12cd.local." (a final dot is allowed)
  std::uint16_t port = 0;
  in_addr_t ipv4 = 0;           // the host name's address, network byte order
  std::uint32_t interface_index = 0;  // 0: every interface
};

// 0 when the service is published, else the error number that ended it.
using DnsSdCompletion = std::function<void(int status)>;

class DnsSdRegistration {
 public:
  virtual ~DnsSdRegistration() = default;
  // Withdraws the registration; the status of the request. A second call
  // does nothing and returns 0.
  virtual int withdraw() = 0;
};

class DnsSd {
 public:
  virtual ~DnsSd() = default;
  // Asks the system to publish `service`; the error is the status of the
  // request that failed.
  virtual std::expected<std::unique_ptr<DnsSdRegistration>, int> register_service(const DnsSdService& service,
                                                                                  DnsSdCompletion on_complete) = 0;
};

// Avahi. The client connection is made by the first registration and kept
// while any registration lives.
std::shared_ptr<DnsSd> avahi_dns_sd();

}  // namespace tavro::platform
