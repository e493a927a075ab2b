/*
 * Runs the service's start, stop, restart and status operations, each as a small body passed to
 * one helper. The helper locks the service, calls the body with it and passes back the status or
 * error. Start and restart end in the same service start, while stop and restart share the runtime
 * stop, so a change to either step reaches two commands.
 */
#include "mobile_file_receive/commands.h"

#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/runtime.h"
#include "mobile_file_receive/start.h"
#include "mobile_file_receive/status.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {
namespace {

// Runs `body` on the locked service; the lock is released before an error
// is reported.
template <class Body>
StatusResult under_service_lock(DesktopReceiveMobileFileServiceLock& service, const sentry::SentryRuntime& sentry,
                                std::string_view command, Body&& body) {
  // The lock lives inside this lambda, which is called at once, so returning from it releases the
  // service before the report below; a failed lock returns before the body runs.
  StatusResult result = [&]() -> StatusResult {
    auto locked = service.lock();
    if (!locked) return std::unexpected(std::string(kServiceLockPoisoned));
    return body(**locked);
  }();
  if (!result) sentry::sentry_command_error_queue(sentry, command, result.error());
  return result;
}

}  // namespace

StatusResult mobile_receive_start_command(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                          const sentry::SentryRuntime& sentry) {
  return under_service_lock(service, sentry, "start_desktop_receive_mobile_file_service",
                            [&](DesktopReceiveMobileFileService& s) { return mobile_receive_service_start(s, app); });
}

StatusResult mobile_receive_service_stop(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                         const sentry::SentryRuntime& sentry) {
  return under_service_lock(service, sentry, "stop_desktop_receive_mobile_file_service",
                            [&](DesktopReceiveMobileFileService& s) {
                              LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] stop requested");
                              // Done before the status is emitted, so Stopped is announced only
                              // after this call has returned.
                              mobile_receive_runtime_stop(s);
                              // A link drops events until it is bound, so a stop with no earlier
                              // start needs this for its status to reach the shell.
                              s.app->bind(app);
                              return mobile_receive_status_emit(*s.status, *s.app, DesktopReceiveServiceStatus::Stopped,
                                                                std::nullopt);
                            });
}

StatusResult mobile_receive_restart_command(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                            const sentry::SentryRuntime& sentry) {
  return under_service_lock(service, sentry, "restart_desktop_receive_mobile_file_service",
                            [&](DesktopReceiveMobileFileService& s) {
                              // Calls the runtime stop directly: the stop command would lock the
                              // service again and emit a Stopped status in between.
                              mobile_receive_runtime_stop(s);
                              return mobile_receive_service_start(s, app);
                            });
}

StatusResult mobile_receive_status_query(DesktopReceiveMobileFileServiceLock& service,
                                         const sentry::SentryRuntime& sentry) {
  return under_service_lock(service, sentry, "get_desktop_receive_mobile_file_service_status",
                            [](DesktopReceiveMobileFileService& s) { return mobile_receive_status_snapshot(*s.status); });
}

}  // namespace tavro::mobile_file_receive
