// The phone receiver's four commands, handled inside the dispatcher on the
// main thread: the arguments in their order, then the body, which takes the
// service lock and reports its own failure (so each failure is reported
// once), then the status or the error as the reply.
#include "bridge/commands.h"
#include "mobile_file_receive/commands.h"
#include "sentry/client.h"

namespace tavro::bridge {
namespace {

using mobile_file_receive::DesktopReceiveMobileFileServiceLock;
using mobile_file_receive::StatusResult;

void reply_with(Call& call, const StatusResult& result) {
  if (!result) return call.reject(result.error());
  call.resolve(mobile_file_receive::write_desktop_receive_mobile_file_status(*result));
}

// "app", "service", "sentryRuntime", then `body`.
template <StatusResult (*Body)(shell::AppHandle&, DesktopReceiveMobileFileServiceLock&, const sentry::SentryRuntime&)>
void receiver_command(Call& call) {
  auto service = call.state<DesktopReceiveMobileFileServiceLock>("service");
  if (!service) return call.reject(service.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  reply_with(call, Body(call.app(), *service, *runtime));
}

}  // namespace

void start_desktop_receive_mobile_file_service(Call& call) {
  receiver_command<&mobile_file_receive::mobile_receive_start_command>(call);
}

void stop_desktop_receive_mobile_file_service(Call& call) {
  receiver_command<&mobile_file_receive::mobile_receive_service_stop>(call);
}

void restart_desktop_receive_mobile_file_service(Call& call) {
  receiver_command<&mobile_file_receive::mobile_receive_restart_command>(call);
}

void get_desktop_receive_mobile_file_service_status(Call& call) {
  auto service = call.state<DesktopReceiveMobileFileServiceLock>("service");
  if (!service) return call.reject(service.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  reply_with(call, mobile_file_receive::mobile_receive_status_query(*service, *runtime));
}

}  // namespace tavro::bridge
