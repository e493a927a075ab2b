// The managed state objects, registered in this fixed order: SentryRuntime,
// VantorState, VantorStreamState, RecordingShortcutState,
// DesktopReceiveMobileFileService, MeetingMonitorState, AudioRecorder,
// SystemAudioRecorder, ModelDownloadState. The four locked whole by their
// commands are registered as the lock type declared beside them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "audio/recorder.h"
#include "audio/system_recorder.h"
#include "bindings/vantor/state.h"
#include "meeting_monitor/state.h"
#include "mobile_file_receive/service.h"
#include "model_download/state.h"
#include "sentry/client.h"
#include "shell/builder.h"
#include "shortcut/state.h"

namespace tavro::startup {

// Registers the objects on `builder`. `now_millis` is the start time that
// MeetingMonitorState and the receiver's status carry. Whatever ends the
// process through the shell first releases the crash-report client (its
// flush, within its time-out), after capturing a fatal error of the loop.
void register_managed_state(shell::Builder& builder, sentry::SentryRuntime sentry,
                            const std::filesystem::path& exe_dir, std::uint64_t now_millis);

}  // namespace tavro::startup
