/*
 * Takes the receiver from stopped to started and reports each step as a status. A start first ends
 * any earlier runtime, then prepares the audio folder and firewall rules, opens the port,
 * publishes the service and starts the accept thread. The port listens before it is announced, so
 * a phone that finds the service can connect. One stop flag is shared by publisher, accept thread
 * and runtime, which lets a single store end them together. A failure before the runtime is stored
 * closes an open listener, and start_failed turns the error into a stopped status.
 */
#include "mobile_file_receive/start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "base/debug_text.h"
#include "base/os_error.h"
#include "mobile_file_receive/accept_loop.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/mdns_names.h"
#include "mobile_file_receive/runtime.h"
#include "mobile_file_receive/status.h"
#include "mobile_file_receive/transfer_message.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

// A failed rule is only logged and the start goes on, since the port may be reachable without it.
void ensure_firewall_rule(platform::FirewallRules& rules, const FirewallRule& rule) {
  auto ready = rules.ensure_inbound_allow(rule.name, rule.protocol, rule.port);
  if (ready) {
    LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] Windows firewall rule ready name={} protocol={} port={}",
             rule.name, rule.protocol, rule.port);
  } else {
    LOG_WARN(kLogTarget,
             "[desktop-receive-mobile-file] Windows firewall rule setup failed name={} protocol={} port={} error={}",
             rule.name, rule.protocol, rule.port, ready.error());
  }
}

// The listening socket on 0.0.0.0:8080, or the start's error.
std::expected<int, std::string> open_listener() {
  // Shared by the socket, setsockopt, bind and listen failures, which therefore all read as a bind
  // error; only the fcntl failure below has its own text.
  const auto bind_error = [](const std::string& detail) {
    return std::unexpected(fmt::format("Failed to bind mobile receive port {}: {}", kReceiverPort, detail));
  };
  // Close-on-exec keeps programs the desktop launches from inheriting the socket and holding the
  // port after the receiver has closed it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return bind_error(base::last_os_error_text());
  // Without it a restart fails with EADDRINUSE while connections of the old
  // listener linger.
  const int on = 1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kReceiverPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // The chain stops at the first call that fails, so errno still belongs to that call when the
  // text is made.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || listen(fd, kListenBacklog) != 0) {
    // Read before close, which may overwrite errno.
    const std::string detail = base::last_os_error_text();
    close(fd);
    return bind_error(detail);
  }
  // The present flags are read first so that O_NONBLOCK is added to them instead of replacing
  // them. An accept with no phone waiting then returns at once, where a blocking one could hold up
  // a stop.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    const std::string detail = base::last_os_error_text();
    close(fd);
    return std::unexpected("Failed to configure mobile receive listener: " + detail);
  }
  return fd;
}

// Everything after "starting" up to the stored runtime; the error is the
// start's, and then nothing it made is left running.
std::expected<void, std::string> start_runtime(DesktopReceiveMobileFileService& service, shell::AppHandle& app) {
  const std::filesystem::path data_dir = app.app_data_dir();
  // An empty folder would make the path below just "audio", relative to the working directory.
  if (data_dir.empty()) return std::unexpected(std::string("Failed to resolve app data dir: no application data folder"));
  const std::filesystem::path audio_dir = data_dir / "audio";
  std::error_code created;
  // A folder that already exists is no error here, so restarts pass.
  std::filesystem::create_directories(audio_dir, created);
  if (created) return std::unexpected("Failed to create mobile receive audio dir: " + base::os_error_text(created.value()));
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] audio dir ready path={}", base::control_escaped(audio_dir.native()));

  for (const auto& rule : kFirewallRules) ensure_firewall_rule(*service.platform.firewall, rule);

  // From here on a failed step has to close the descriptor itself, as a plain int does not close
  // on return.
  auto listener = open_listener();
  if (!listener) return std::unexpected(listener.error());
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] tcp listener bound addr=0.0.0.0:{}", kReceiverPort);

  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto publisher = mdns_publish_start(service.platform, stop_flag);
  if (!publisher) {
    close(*listener);
    return std::unexpected(publisher.error());
  }
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] bonjour publisher started serviceType={} domain={} port={}",
           kServiceType, kServiceDomain, kReceiverPort);

  // The context takes its own shares of the flag, status and link, so the accept thread does not
  // depend on the service record staying in place. The flag is copied, not moved, because the
  // runtime below needs it too.
  AcceptContext context{*listener,   stop_flag, std::make_shared<MobileReceiveCounters>(), service.status,
                        service.app, audio_dir, service.platform.interfaces,           service.platform.limits};
  std::thread accept_thread;
  try {
    accept_thread = std::thread(mobile_receive_accept_loop, std::move(context));
  } catch (const std::system_error& error) {
    close(*listener);
    // The publisher, released here, sets the flag and joins its responders.
    return std::unexpected("Failed to start mobile receive accept thread: " + base::os_error_text(error.code().value()));
  }
  // Stored last, so the service never holds a half-made runtime.
  service.runtime = std::make_shared<MobileReceiveRuntime>(std::move(*publisher), std::move(stop_flag),
                                                           std::move(accept_thread));
  return {};
}

// The failure path: logged, the status stopped with the error, and the
// error, or the transition's own error, as the reply.
std::unexpected<std::string> start_failed(DesktopReceiveMobileFileService& service, std::string error) {
  LOG_ERROR(kLogTarget, "[desktop-receive-mobile-file] start failed error={}", error);
  // The error goes into the status as well as the reply, so the shell can show it after the
  // command has returned.
  auto stopped = mobile_receive_status_emit(*service.status, *service.app, DesktopReceiveServiceStatus::Stopped, error);
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  return std::unexpected(std::move(error));
}

}  // namespace

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_service_start(
    DesktopReceiveMobileFileService& service, shell::AppHandle& app) {
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] start requested");
  // Starting a running receiver is thus a restart: the old accept thread is joined before the port
  // is opened again.
  mobile_receive_runtime_stop(service);
  // Bound before the first emit, which goes through this link.
  service.app->bind(app);
  (void)mobile_receive_status_emit(*service.status, *service.app, DesktopReceiveServiceStatus::Starting, std::nullopt);
  if (auto started = start_runtime(service, app); !started) return start_failed(service, std::move(started.error()));
  auto status = mobile_receive_status_emit(*service.status, *service.app, DesktopReceiveServiceStatus::Started, std::nullopt);
  // A failed "started" transition keeps the runtime running.
  if (!status) return start_failed(service, std::move(status.error()));
  return status;
}

}  // namespace tavro::mobile_file_receive
