/*
 * Takes TCP connections off a listener and hands each one it serves to a detached thread. A new
 * socket first passes the refusal checks, then is counted, then moves into a connection context;
 * the thread that serves it lowers the count when the connection ends. The count is shared state:
 * the accept thread reads and raises it, and the connection threads lower it. Accept errors are
 * sorted into those to wait out and those that end the loop.
 */
#include "mobile_file_receive/accept_loop.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "base/os_error.h"
#include "mobile_file_receive/connection.h"
#include "mobile_file_receive/log_target.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

std::string peer_text(const sockaddr_in& peer) {
  return platform::dotted(peer.sin_addr.s_addr) + ":" + std::to_string(ntohs(peer.sin_port));
}

void mobile_receive_client_thread(ConnectionContext context) {
  // Copied before the context is moved away, since the count must still be lowered after the
  // connection has returned.
  auto counters = context.counters;
  auto status = context.status;
  auto app = context.app;
  mobile_receive_connection(std::move(context));
  mobile_receive_counters_update(*counters, *status, *app, CounterChange::ConnectedDown);
}

// The phones connected to this runtime now; a poisoned count is taken as
// none, so the receiver goes on serving.
std::uint32_t connected_now(MobileReceiveCounters& counters) {
  auto locked = counters.lock();
  return locked ? (*locked)->connected_device_count : 0;
}

// Why `peer` is not served, or none when it is.
std::optional<std::string> refusal(const sockaddr_in& peer, const AcceptContext& context) {
  // Checked first, so a connection past the limit is turned away without reading the interfaces.
  if (connected_now(*context.counters) >= context.limits.most_connections) return "too many connections";
  if (peer.sin_family != AF_INET) return "not on the local network";
  auto local = is_local_peer(peer.sin_addr.s_addr, *context.interfaces);
  if (!local) return "cannot read the network interfaces: " + local.error();
  if (!*local) return "not on the local network";
  return std::nullopt;
}

}  // namespace

std::expected<bool, std::string> is_local_peer(in_addr_t peer, const platform::NetworkInterfaces& interfaces) {
  if ((ntohl(peer) >> 24) == 127) return true;
  auto up = interfaces.up_interfaces();
  if (!up) return std::unexpected(base::os_error_text(up.error()));
  return platform::inside_ipv4_subnet(up->ipv4, peer);
}

bool is_transient_accept_error(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where the two values are equal, as on Linux, a second label would not compile.
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

void mobile_receive_accept_loop(AcceptContext context) {
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] accept loop started");
  while (!context.stop_flag->load()) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The accepted socket does not inherit the listener's non-blocking mode on Linux, so it starts
    // out blocking.
    const int stream = accept4(context.listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (stream < 0) {
      // Saved at once, because later calls may change errno.
      const int error = errno;
      if (is_transient_accept_error(error)) {
        std::this_thread::sleep_for(kAcceptPause);
        continue;
      }
      const std::string text = base::os_error_text(error);
      LOG_ERROR(kLogTarget, "[desktop-receive-mobile-file] accept failed error={}", text);
      (void)mobile_receive_status_emit(*context.status, *context.app, DesktopReceiveServiceStatus::Stopped,
                                       "Mobile receive listener failed: " + text);
      break;
    }
    if (auto reason = refusal(peer, context)) {
      LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] tcp client refused addr={} reason={}", peer_text(peer), *reason);
      close(stream);
      continue;
    }
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] tcp client accepted addr={}", peer_text(peer));
    // Raised here and not in the new thread, so the limit check for the next connection already
    // includes this one and the matching decrease cannot come first.
    mobile_receive_counters_update(*context.counters, *context.status, *context.app, CounterChange::ConnectedUp);
    ConnectionContext connection{stream,      context.stop_flag, context.counters, context.status,
                                 context.app, context.audio_dir, context.limits};
    try {
      std::thread(mobile_receive_client_thread, std::move(connection)).detach();
    } catch (const std::system_error& error) {
      // No thread for this phone: it is dropped and uncounted again.
      LOG_WARN(kLogTarget, "[desktop-receive-mobile-file] receive failed: {}", error.what());
      // Uses the local descriptor, because the context may already have been moved from.
      close(stream);
      mobile_receive_counters_update(*context.counters, *context.status, *context.app, CounterChange::ConnectedDown);
    }
  }
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] accept loop stopped");
  close(context.listener);
}

}  // namespace tavro::mobile_file_receive
