// The nine managed state objects, registered in this fixed order:
// SentryRuntime, VantorState, VantorStreamState, RecordingShortcutState,
// DesktopReceiveMobileFileService, MeetingMonitorState, AudioRecorder,
// SystemAudioRecorder, ModelDownloadState. The four locked whole by their
// commands are registered inside a shell::PoisonMutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <typeindex>
#include <vector>

#include "audio/recorder.h"
#include "bindings/vantor/state.h"
#include "meeting_monitor/state.h"
#include "mobile_file_receive/service.h"
#include "model_download/state.h"
#include "sentry/client.h"
#include "shell/builder.h"
#include "shell/poison_mutex.h"
#include "shortcut/state.h"

namespace tavro {

using DesktopReceiveMobileFileServiceLock = shell::PoisonMutex<mobile_file_receive::DesktopReceiveMobileFileService>;
using MeetingMonitorStateLock = shell::PoisonMutex<meeting_monitor::MeetingMonitorState>;
using AudioRecorderLock = shell::PoisonMutex<audio::AudioRecorder>;
using SystemAudioRecorderLock = shell::PoisonMutex<audio::SystemAudioRecorder>;

// Registers the nine objects on `builder`. `now_millis` is the start time that
// MeetingMonitorState and the receiver's status carry.
void register_managed_state(shell::Builder& builder, sentry::SentryRuntime sentry,
                            const std::filesystem::path& exe_dir, std::uint64_t now_millis);

// The registered types in the order above.
std::vector<std::type_index> managed_state_types();

}  // namespace tavro
