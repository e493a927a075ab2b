// The meeting-monitor commands: five synchronous wrappers and
// "audit_meeting_monitor_permissions", handled inside the dispatcher. Each
// obtains its arguments in their fixed order (the first that cannot be
// obtained is the reply; "input" is read before the monitor's state is
// looked up), calls its body and replies. The wrappers take no lock and
// report nothing: the bodies lock the state and report their own failures.
#include "bridge/commands.h"
#include "bridge/reply.h"
#include "meeting_monitor/commands.h"
#include "records/service_inputs.h"
#include "sentry/client.h"

namespace tavro::bridge {
namespace {

using meeting_monitor::MeetingMonitorStateLock;
using meeting_monitor::MeetingMonitorStatusPayload;

void reply_status(Call& call, const std::expected<MeetingMonitorStatusPayload, std::string>& result) {
  if (!result) return call.reject(result.error());
  call.resolve(meeting_monitor::write_status_payload(*result));
}

}  // namespace

void start_meeting_monitor(Call& call) {
  auto input = call.input("input", records::read_start_meeting_monitor_input);
  if (!input) return call.reject(input.error());
  auto monitor = call.state<MeetingMonitorStateLock>("monitor");
  if (!monitor) return call.reject(monitor.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  reply_status(call, meeting_monitor::meeting_monitor_state_start(call.app(), std::move(*input), monitor->get(),
                                                                  runtime->get()));
}

void stop_meeting_monitor(Call& call) {
  auto monitor = call.state<MeetingMonitorStateLock>("monitor");
  if (!monitor) return call.reject(monitor.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  reply_status(call, meeting_monitor::meeting_monitor_state_stop(call.app(), monitor->get(), runtime->get()));
}

void get_meeting_monitor_status(Call& call) {
  auto monitor = call.state<MeetingMonitorStateLock>("monitor");
  if (!monitor) return call.reject(monitor.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  reply_status(call, meeting_monitor::meeting_monitor_state_status(monitor->get(), runtime->get()));
}

void open_meeting_monitor_permission_settings(Call& call) {
  auto kind = call.value<std::string>("kind");
  if (!kind) return call.reject(kind.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.finish(meeting_monitor::meeting_monitor_open_settings(*kind, runtime->get()));
}

void list_installed_meeting_monitor_applications(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.resolve(meeting_monitor::write_installed_applications(meeting_monitor::meeting_monitor_installed_apps(runtime->get())));
}

void audit_meeting_monitor_permissions(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.resolve(meeting_monitor::write_permission_audit(meeting_monitor::meeting_monitor_permissions_audit()));
}

}  // namespace tavro::bridge
