/*
 * Carries out the meeting-monitor commands on a state shared behind one lock. Start and stop take
 * the lock, call the monitor runtime and pass its outcome to settle, which updates the state,
 * emits the new status and forms the reply. Errors go to the crash-report queue only once the
 * guarded block has ended. The status query copies the state under the same lock, while the
 * permission audit, the settings launcher and the scan of installed applications do not touch it.
 */
#include "meeting_monitor/commands.h"

#include "base/clock.h"
#include "meeting_monitor/installed.h"
#include "platform/child_process.h"
#include "shell/app_handle.h"

namespace tavro::meeting_monitor {
namespace {

constexpr std::string_view kPoisoned = "meeting monitor state lock poisoned";

// Copies the fields, so the payload can be used after the lock is released. The platform field
// keeps the payload's default.
MeetingMonitorStatusPayload payload_of(const MeetingMonitorState& state) {
  MeetingMonitorStatusPayload payload;
  payload.error = state.last_error;
  payload.status = state.status;
  payload.updated_at = state.updated_at;
  return payload;
}

// Shared by the three commands that lock. It returns before the state is touched, so a poisoned
// lock leaves the status as it was and emits nothing.
std::expected<MeetingMonitorStatusPayload, std::string> poisoned(const sentry::SentryRuntime& sentry,
                                                                 std::string_view command) {
  sentry::sentry_command_error_queue(sentry, command, kPoisoned);
  return std::unexpected(std::string(kPoisoned));
}

// Records the outcome of a start or stop, sends the status and gives the
// reply, all with the lock held.
std::expected<MeetingMonitorStatusPayload, std::string> settle(shell::AppHandle& app, MeetingMonitorState& state,
                                                               const std::expected<MeetingMonitorStatus, std::string>& outcome) {
  if (outcome) {
    state.status = *outcome;
    state.last_error.reset();
  } else {
    state.status = MeetingMonitorStatus::Failed;
    state.last_error = outcome.error();
  }
  // Set on success and on failure alike, and before the payload is built, so the event and a
  // successful reply carry the same time.
  state.updated_at = base::now_unix_millis();
  auto payload = payload_of(state);
  app.emit(kStatusChangedEvent, write_status_payload(payload));
  // The event has already gone out here: after a failure the windows receive a "failed" status,
  // while the caller gets the bare error text.
  if (!outcome) return std::unexpected(outcome.error());
  return payload;
}

}  // namespace

std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_start(
    shell::AppHandle& app, records::StartMeetingMonitorInput input, MeetingMonitorStateLock& state,
    const sentry::SentryRuntime& sentry) {
  // Declared outside the block so that it outlives the guard: the report below is then queued
  // without holding the lock.
  std::expected<MeetingMonitorStatusPayload, std::string> result;
  {
    auto locked = state.lock();
    if (!locked) return poisoned(sentry, "start_meeting_monitor");
    MeetingMonitorState& monitor = **locked;
    // Stored before the runtime is started, because start is given this stored list and a failed
    // start has to keep it.
    monitor.selected_applications = std::move(input.selected_application_ids);
    monitor.last_error.reset();
    monitor.updated_at = base::now_unix_millis();
    result = settle(app, monitor, monitor.runtime->start(app, monitor.selected_applications));
  }
  if (!result) sentry::sentry_command_error_queue(sentry, "start_meeting_monitor", result.error());
  return result;
}

std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_stop(
    shell::AppHandle& app, MeetingMonitorStateLock& state, const sentry::SentryRuntime& sentry) {
  std::expected<MeetingMonitorStatusPayload, std::string> result;
  {
    auto locked = state.lock();
    if (!locked) return poisoned(sentry, "stop_meeting_monitor");
    MeetingMonitorState& monitor = **locked;
    auto stopped = monitor.runtime->stop();
    // A successful stop carries no status of its own, so it is turned into Stopped here to fit the
    // outcome that settle takes; an error passes through with its text.
    result = settle(app, monitor,
                    stopped ? std::expected<MeetingMonitorStatus, std::string>(MeetingMonitorStatus::Stopped)
                            : std::unexpected(stopped.error()));
  }
  if (!result) sentry::sentry_command_error_queue(sentry, "stop_meeting_monitor", result.error());
  return result;
}

std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_status(
    MeetingMonitorStateLock& state, const sentry::SentryRuntime& sentry) {
  // The guard lives until the return, so status, error and time are copied as one consistent set.
  auto locked = state.lock();
  if (!locked) return poisoned(sentry, "get_meeting_monitor_status");
  return payload_of(**locked);
}

MeetingMonitorPermissionAudit meeting_monitor_permissions_audit() {
  MeetingMonitorPermissionAudit audit;
  // Only the time is filled in; the list of items stays as the payload type creates it.
  audit.updated_at = base::now_unix_millis();
  return audit;
}

std::expected<void, std::string> meeting_monitor_open_settings(std::string_view /*kind*/,
                                                               const sentry::SentryRuntime& sentry) {
  // Needs no state lock. The error is queued under the command's name and also returned unchanged.
  auto opened = open_microphone_privacy_settings();
  if (!opened) sentry::sentry_command_error_queue(sentry, "open_meeting_monitor_permission_settings", opened.error());
  return opened;
}

InstalledMeetingApplications meeting_monitor_installed_apps(const sentry::SentryRuntime& /*sentry*/) {
  InstalledMeetingApplications installed;
  installed.application_ids = meeting_apps_installed_scan();
  installed.updated_at = base::now_unix_millis();
  return installed;
}

std::expected<void, std::string> open_microphone_privacy_settings() {
  // Success means that the program was started, not that its window appeared or that it ended
  // well.
  auto started = platform::start_detached(std::string(kSettingsProgram), {std::string(kSettingsPanel)});
  if (!started) return std::unexpected("open permission settings failed: " + started.error());
  return {};
}

}  // namespace tavro::meeting_monitor
