// The bodies of the receiver's four commands. Each takes the service lock
// for its whole run (so start, restart, stop and status queries never
// overlap), hands an error to the crash-report client under its command's
// name after the lock is released, and returns the status or the error.
//
// Guaranteed: a poisoned service lock gives "desktop receive mobile file
// service lock poisoned" and changes nothing (the stop then stops nothing).
// Threads: main thread (the dispatcher's).
#pragma once

#include <expected>
#include <string>

#include "mobile_file_receive/service.h"
#include "sentry/client.h"
#include "shell/app_handle.h"

namespace tavro::mobile_file_receive {

inline constexpr const char* kServiceLockPoisoned = "desktop receive mobile file service lock poisoned";

using StatusResult = std::expected<DesktopReceiveMobileFileStatus, std::string>;

// "start_desktop_receive_mobile_file_service": a start (a restart when running).
StatusResult mobile_receive_start_command(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                          const sentry::SentryRuntime& sentry);
// "stop_desktop_receive_mobile_file_service": the runtime stopped, then the
// status stopped with no lastError.
StatusResult mobile_receive_service_stop(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                         const sentry::SentryRuntime& sentry);
// "restart_desktop_receive_mobile_file_service": stop and start under one
// hold of the lock, with no stopped transition between them.
StatusResult mobile_receive_restart_command(shell::AppHandle& app, DesktopReceiveMobileFileServiceLock& service,
                                            const sentry::SentryRuntime& sentry);
// "get_desktop_receive_mobile_file_service_status": the status as it is.
StatusResult mobile_receive_status_query(DesktopReceiveMobileFileServiceLock& service,
                                         const sentry::SentryRuntime& sentry);

}  // namespace tavro::mobile_file_receive
