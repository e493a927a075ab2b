/*
 * Announces the receiver on the selected interfaces in two ways, through system DNS-SD
 * registrations and through responder threads that speak mDNS over IPv4 and IPv6. A start reads
 * the names, picks the interfaces, requests the registrations, then opens sockets and hands each
 * one to a thread that owns it from then on. Trouble on one interface is collected as text and
 * logged, while a thread that cannot be created undoes the whole start. The responders share one
 * stop flag, which must be set before they are joined. Stopping empties both lists, which tells
 * the destructor that nothing is left to do.
 */
#include "mobile_file_receive/mdns_publisher.h"

#include <pthread.h>
#include <unistd.h>

#include <system_error>

#include "base/os_error.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/mdns_names.h"
#include "mobile_file_receive/mdns_responder.h"
#include "mobile_file_receive/transfer_message.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

// The separator goes in only once the result holds text, so "a" and "b" with "; " give "a; b", and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The on-link sources of one published interface, from the interfaces as
// they are now.
OnLinkSources on_link_sources(const platform::NetworkInterfaces& interfaces, const MdnsInterface& published) {
  // When the interfaces cannot be listed, the result carries just the published address, and the
  // netmask and IPv6 prefixes keep their initial values.
  OnLinkSources sources;
  sources.ipv4 = published.ip;
  auto up = interfaces.up_interfaces();
  if (!up) return sources;
  for (const auto& address : up->ipv4) {
    // The netmask is found by address, but the IPv6 prefixes below are found by interface index,
    // because the published entry carries no IPv6 address to compare. With index 0 no prefix is
    // collected.
    if (address.address == published.ip) sources.ipv4_netmask = address.netmask;
  }
  for (const auto& address : up->ipv6) {
    if (published.interface_index != 0 && address.interface_index == published.interface_index)
      sources.ipv6.push_back(Ipv6Prefix{address.address, address.prefix_length});
  }
  return sources;
}

// Clearing after the withdrawals destroys the records, whose destructors call dnssd_deregister
// again; the cleared registered flag makes that second call do nothing.
void withdraw_all(std::vector<DnssdRegistration>& registrations) {
  for (auto& registration : registrations) dnssd_deregister(registration);
  registrations.clear();
}

// A failing start: nothing it began keeps running.
std::string abandon(MdnsPublisher& publisher, std::atomic<bool>& stop_flag, std::string error) {
  // The flag has to be set before the joins, because a responder leaves its loop only on seeing
  // it. Both lists end up empty, so the publisher's destructor, which runs as the failed start
  // returns, finds no work.
  withdraw_all(publisher.native_registrations);
  stop_flag.store(true);
  for (auto& thread : publisher.responder_threads) thread.join();
  publisher.responder_threads.clear();
  return error;
}

// Starts `body` on a thread named `name` (cut to 15 bytes); the error is the
// system's text, and then the setup's socket is closed.
std::expected<std::thread, std::string> start_responder(void (*body)(ResponderSetup), ResponderSetup setup,
                                                        const std::string& name) {
  // The descriptor is copied out first because setup is moved into the thread's arguments. Once
  // the thread exists, the responder closes the socket itself; the handler below closes it only
  // when no thread came about.
  const int socket = setup.socket;
  try {
    std::thread thread(body, std::move(setup));
    pthread_setname_np(thread.native_handle(), thread_name_cut(name).c_str());
    return thread;
  } catch (const std::system_error& error) {
    close(socket);
    return std::unexpected(base::os_error_text(error.code().value()));
  }
}

}  // namespace

// pthread_setname_np refuses a longer name with ERANGE and leaves the thread unnamed. Both
// responder names start with "desktop-receive", which is exactly 15 bytes, so the address or index
// after it does not show in the thread name.
std::string thread_name_cut(std::string_view name) { return std::string(name.substr(0, 15)); }

DnssdRegistration::~DnssdRegistration() { dnssd_deregister(*this); }

void dnssd_deregister(DnssdRegistration& record) {
  if (record.registered) {
    // A null handle, such as a moved-from record has, counts as status 0 because there is nothing
    // to withdraw.
    const int status = record.registration ? record.registration->withdraw() : 0;
    if (status == 0) {
      LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD deregister requested status={} ip={} interfaceIndex={}",
               status, platform::dotted(record.network_interface.ip), record.network_interface.interface_index);
    } else {
      LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD deregister failed status={} ip={} interfaceIndex={}",
               status, platform::dotted(record.network_interface.ip), record.network_interface.interface_index);
    }
    // Cleared after a failed withdrawal as well, so the request is made once and is not repeated
    // by the destructor.
    record.registered = false;
  }
  record.registration.reset();
}

// Only a status arrives here, so the line cannot tell which interface it belongs to, and a late
// failure does not change the publisher's list of registrations.
void dnssd_register_complete(int status) {
  if (status == 0) {
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD register complete status={}", status);
  } else {
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD register complete failed status={}", status);
  }
}

std::expected<MdnsPublisher, std::string> mdns_publish_start(const MobileReceivePlatform& platform,
                                                             std::shared_ptr<std::atomic<bool>> stop_flag) {
  const MdnsNames names = mdns_names_for(platform.computer_name->read());
  auto discovered = mdns_discover_interfaces(*platform.interfaces, platform.route_probe_targets);
  if (!discovered) return std::unexpected(discovered.error());
  const std::vector<MdnsInterface> selected = mdns_select_interfaces(*discovered);
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows IPv4 selected interfaces={}",
           mdns_interface_list_text(selected));

  MdnsPublisher publisher;
  // Stored before any thread starts, so the publisher and its responders hold the same flag and
  // the destructor can end them.
  publisher.stop_flag = stop_flag;
  std::vector<std::string> registration_failures;
  for (const auto& network_interface : selected) {
    platform::DnsSdService service{names.instance_label, std::string(kServiceType), names.host_name, kReceiverPort,
                                   network_interface.ip_value, network_interface.interface_index};
    auto registered = platform.dns_sd->register_service(service, &dnssd_register_complete);
    const std::string where = platform::dotted(network_interface.ip) + "#" + std::to_string(network_interface.interface_index);
    if (!registered) {
      // A refused registration is not fatal: the interface is noted as address#index with its
      // status, and the responders below are still tried on it.
      registration_failures.push_back(where + ": DnsServiceRegister failed status=" + std::to_string(registered.error()));
      continue;
    }
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD register requested status={} ip={} interfaceIndex={}",
             0, platform::dotted(network_interface.ip), network_interface.interface_index);
    DnssdRegistration record;
    record.instance_name = names.instance_name;
    record.host_name = names.host_name;
    record.network_interface = network_interface;
    record.registration = std::move(*registered);
    // Set only after the handle is in place; from here on the record's destructor owes the
    // withdrawal, also when the start fails later.
    record.registered = true;
    publisher.native_registrations.push_back(std::move(record));
  }
  if (!publisher.native_registrations.empty()) {
    if (!registration_failures.empty())
      LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD skipped interfaces: {}",
               joined(registration_failures, "; "));
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD publisher started instance={} host={} interfaceCount={}",
             names.instance_name, names.host_name, publisher.native_registrations.size());
  } else {
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows DNS-SD publisher failed, fallback to UDP mDNS responder: {}",
             joined(registration_failures, "; "));
  }

  std::vector<std::string> addresses;
  for (const auto& network_interface : selected) addresses.push_back(platform::dotted(network_interface.ip));
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows mDNS publisher interfaces={}", joined(addresses, ","));

  std::vector<std::string> responder_failures;
  for (const auto& network_interface : selected) {
    const std::string ip = platform::dotted(network_interface.ip);
    // Taken once per interface at start and copied into both responders, so they keep judging
    // senders by the netmask and prefixes of this moment.
    const OnLinkSources on_link = on_link_sources(*platform.interfaces, network_interface);
    auto v4 = open_mdns_socket_v4(network_interface.ip, network_interface.interface_index);
    if (!v4) {
      responder_failures.push_back(ip + ": " + v4.error());
      // This also skips the IPv6 responder, so an interface has one only where its IPv4 socket
      // could be opened.
      continue;
    }
    auto thread = start_responder(&mdns_responder_v4,
                                  ResponderSetup{*v4, stop_flag, names, network_interface.ip,
                                                 network_interface.interface_index, on_link},
                                  "desktop-receive-mobile-file-mdns-" + ip);
    if (!thread)
      return std::unexpected(abandon(publisher, *stop_flag, "Failed to start Windows Bonjour publisher thread: " + thread.error()));
    publisher.responder_threads.push_back(std::move(*thread));

    auto v6 = open_mdns_socket_v6(network_interface.interface_index);
    if (!v6) {
      responder_failures.push_back(ip + "#" + std::to_string(network_interface.interface_index) + " IPv6: " + v6.error());
      continue;
    }
    // The variable can be reused because its earlier thread was moved into the list. Assigning
    // over a thread that is still joinable would end the process. The IPv6 responder gets the same
    // IPv4 address, which is the one it announces.
    thread = start_responder(&mdns_responder_v6,
                             ResponderSetup{*v6, stop_flag, names, network_interface.ip,
                                            network_interface.interface_index, on_link},
                             "desktop-receive-mobile-file-mdns-v6-" + std::to_string(network_interface.interface_index));
    if (!thread)
      return std::unexpected(
          abandon(publisher, *stop_flag, "Failed to start Windows Bonjour IPv6 publisher thread: " + thread.error()));
    publisher.responder_threads.push_back(std::move(*thread));
  }

  // One registration or one responder is enough to succeed. An empty selection ends here too, with
  // no failure text after the colon. The registration failures were already logged above.
  if (publisher.responder_threads.empty() && publisher.native_registrations.empty())
    return std::unexpected("Failed to start Windows Bonjour publisher: " + joined(responder_failures, "; "));
  if (!responder_failures.empty())
    LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] Windows mDNS skipped interfaces: {}", joined(responder_failures, "; "));
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows Bonjour publisher ready nativeCount={} udpResponderCount={}",
           publisher.native_registrations.size(), publisher.responder_threads.size());
  return publisher;
}

MdnsPublisher::~MdnsPublisher() {
  // Covers moved-from publishers, failed starts and those already stopped: their lists are empty,
  // and the shared flag must stay untouched for them.
  if (native_registrations.empty() && responder_threads.empty()) return;
  // Without this the joins in mdns_publisher_stop could wait forever, as nobody else may have set
  // the flag.
  if (stop_flag) stop_flag->store(true);
  mdns_publisher_stop(*this);
}

void mdns_publisher_stop(MdnsPublisher& publisher) {
  withdraw_all(publisher.native_registrations);
  for (auto& thread : publisher.responder_threads) {
    // Each join lasts until that responder has sent its goodbyes and closed its socket. The
    // threads wind down side by side, so the waits overlap.
    if (thread.joinable()) thread.join();
  }
  publisher.responder_threads.clear();
}

}  // namespace tavro::mobile_file_receive
