// The bodies of the six meeting-monitor commands. Start, stop and status
// take the state's lock themselves, for their whole work; start and stop
// run the monitor thread's start or stop and send
// "meeting-monitor-status-changed" with it held. Every failure is handed to
// the crash-report client once, under the command's name, after the lock is
// released; the callers only reply.
//
// Status machine: a successful start sets "started" (no error), a failed
// one "failed" with its text; a successful stop, also with nothing
// running, sets "stopped" (no error), a failed one "failed". Every change
// sets updatedAt and is sent to every window; errors that the monitor
// thread meets while it runs change nothing.
// Threads: main thread (the commands run there).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "meeting_monitor/payloads.h"
#include "meeting_monitor/state.h"
#include "records/service_inputs.h"
#include "sentry/client.h"

namespace shell {
class AppHandle;
}

namespace tavro::meeting_monitor {

// Errors: "meeting monitor state lock poisoned" (nothing changes, nothing
// is sent), and those of MeetingMonitorRuntime::start. The selection is
// stored even when the start fails.
std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_start(
    shell::AppHandle& app, records::StartMeetingMonitorInput input, MeetingMonitorStateLock& state,
    const sentry::SentryRuntime& sentry);

// Errors: "meeting monitor state lock poisoned", and those of
// MeetingMonitorRuntime::stop.
std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_stop(
    shell::AppHandle& app, MeetingMonitorStateLock& state, const sentry::SentryRuntime& sentry);

// Changes nothing, sends nothing. Errors: "meeting monitor state lock poisoned".
std::expected<MeetingMonitorStatusPayload, std::string> meeting_monitor_state_status(
    MeetingMonitorStateLock& state, const sentry::SentryRuntime& sentry);

// No permission is asked for on Linux: always no items. Never fails.
MeetingMonitorPermissionAudit meeting_monitor_permissions_audit();

// Opens the desktop's sound settings whatever `kind` says. Errors: those of
// open_microphone_privacy_settings.
std::expected<void, std::string> meeting_monitor_open_settings(std::string_view kind,
                                                               const sentry::SentryRuntime& sentry);

// The installed meeting applications in catalogue order. Never fails.
InstalledMeetingApplications meeting_monitor_installed_apps(const sentry::SentryRuntime& sentry);

// The program and arguments that open the sound settings, where the input
// device and its level are chosen (Debian's desktop: GNOME Settings).
inline constexpr std::string_view kSettingsProgram = "gnome-control-center";
inline constexpr std::string_view kSettingsPanel = "sound";

// Starts the settings program, found through PATH, without waiting for it.
// Errors: "open permission settings failed: {}" with the system's text.
std::expected<void, std::string> open_microphone_privacy_settings();

}  // namespace tavro::meeting_monitor
