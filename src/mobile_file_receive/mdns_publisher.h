// Making a running receiver visible on the local network: the names from the
// computer's name, the interfaces to publish on, one system DNS-SD
// registration per interface and, always beside them, the receiver's own
// mDNS responders (an IPv4 and an IPv6 thread per interface).
//
// Guaranteed: the start fails only when interface discovery fails, a
// responder thread cannot be created, or neither a registration nor a
// responder came about; a failing start withdraws the registrations it made
// and stops and joins the responder threads it started before it returns.
// mdns_publisher_stop withdraws every registration, then joins every
// responder thread (each says goodbye first), in start order.
// Threads: start and stop run on the main thread under the service lock;
// the DNS-SD completion callback runs on the DNS-SD service's thread and
// only logs.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mobile_file_receive/mdns_interfaces.h"
#include "mobile_file_receive/service.h"
#include "platform/dns_sd.h"

namespace tavro::mobile_file_receive {

// One system registration the system accepted.
struct DnssdRegistration {
  std::string instance_name;
  std::string host_name;
  MdnsInterface network_interface;
  std::unique_ptr<platform::DnsSdRegistration> registration;
  bool registered = false;  // a withdrawal is still owed

  DnssdRegistration() = default;
  DnssdRegistration(DnssdRegistration&&) = default;
  DnssdRegistration& operator=(DnssdRegistration&&) = default;
  ~DnssdRegistration();
};

// Withdraws the registration once (a second call does nothing) and logs the
// request's status.
void dnssd_deregister(DnssdRegistration& registration);

// The completion callback of every registration: logs only.
void dnssd_register_complete(int status);

struct MdnsPublisher {
  std::vector<DnssdRegistration> native_registrations;
  std::vector<std::thread> responder_threads;
  // The runtime's flag that the responders watch; a publisher released
  // without mdns_publisher_stop sets it and stops first.
  std::shared_ptr<std::atomic<bool>> stop_flag;

  MdnsPublisher() = default;
  MdnsPublisher(MdnsPublisher&&) = default;
  MdnsPublisher& operator=(MdnsPublisher&&) = default;
  ~MdnsPublisher();
};

std::expected<MdnsPublisher, std::string> mdns_publish_start(const MobileReceivePlatform& platform,
                                                             std::shared_ptr<std::atomic<bool>> stop_flag);

// The stop flag must be set before (the runtime stop does so).
void mdns_publisher_stop(MdnsPublisher& publisher);

// `name` cut to the 15 bytes a Linux thread name holds.
std::string thread_name_cut(std::string_view name);

}  // namespace tavro::mobile_file_receive
