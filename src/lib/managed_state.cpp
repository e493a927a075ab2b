/*
 * Creates the state objects and hands each to the shell builder as a shared pointer, then lists
 * their types for callers that need them without the objects. The two functions spell out the same
 * sequence separately, so an object added, removed or moved in one has to change in the other as
 * well.
 */
#include "lib/managed_state.h"

namespace tavro {

void register_managed_state(shell::Builder& builder, sentry::SentryRuntime sentry,
                            const std::filesystem::path& exe_dir, std::uint64_t now_millis) {
  // `sentry` is taken by value and moved on, so it must not be used after this line.
  builder.manage(std::make_shared<sentry::SentryRuntime>(std::move(sentry)));
  builder.manage(std::make_shared<vantor::VantorState>(exe_dir));
  builder.manage(std::make_shared<vantor::VantorStreamState>(exe_dir));
  builder.manage(std::make_shared<shortcut::RecordingShortcutState>());
  builder.manage(std::make_shared<DesktopReceiveMobileFileServiceLock>(
      mobile_file_receive::desktop_receive_service_new(now_millis)));
  // Filled in before it moves into its mutex, so no lock is needed here and the state is never
  // registered half set.
  meeting_monitor::MeetingMonitorState monitor;
  monitor.updated_at = now_millis;
  monitor.status = meeting_monitor::MeetingMonitorStatus::Stopped;
  builder.manage(std::make_shared<MeetingMonitorStateLock>(std::move(monitor)));
  builder.manage(std::make_shared<AudioRecorderLock>(audio::audio_recorder_new()));
  builder.manage(std::make_shared<SystemAudioRecorderLock>(audio::system_audio_recorder_new()));
  builder.manage(std::make_shared<model_download::ModelDownloadState>());
}

std::vector<std::type_index> managed_state_types() {
  // The Lock entries name the mutex wrappers, the types actually registered, not the states inside
  // them.
  return {typeid(sentry::SentryRuntime),
          typeid(vantor::VantorState),
          typeid(vantor::VantorStreamState),
          typeid(shortcut::RecordingShortcutState),
          typeid(DesktopReceiveMobileFileServiceLock),
          typeid(MeetingMonitorStateLock),
          typeid(AudioRecorderLock),
          typeid(SystemAudioRecorderLock),
          typeid(model_download::ModelDownloadState)};
}

}  // namespace tavro
