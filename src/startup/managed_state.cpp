/*
 * Fills the shell builder with the objects that commands later look up by type, each behind a
 * shared_ptr. The call order here is the registration order, which the start-up test compares
 * entry by entry. The crash-report runtime is also tied to the exit hook.
 */
#include "startup/managed_state.h"

namespace tavro::startup {

void register_managed_state(shell::Builder& builder, sentry::SentryRuntime sentry,
                            const std::filesystem::path& exe_dir, std::uint64_t now_millis) {
  auto runtime = std::make_shared<sentry::SentryRuntime>(std::move(sentry));
  builder.manage(runtime);
  // The hook captures its own shared_ptr, so the runtime it releases is still alive whenever the
  // hook runs, whoever else has let go of it.
  builder.before_exit([runtime](const shell::ProcessEnd& end) {
    sentry::sentry_runtime_before_exit(*runtime, end.fatal_message);
  });
  builder.manage(std::make_shared<vantor::VantorState>(exe_dir));
  builder.manage(std::make_shared<vantor::VantorStreamState>(exe_dir));
  builder.manage(std::make_shared<shortcut::RecordingShortcutState>());
  builder.manage(std::make_shared<mobile_file_receive::DesktopReceiveMobileFileServiceLock>(
      mobile_file_receive::desktop_receive_service_new(now_millis)));
  meeting_monitor::MeetingMonitorState monitor;
  monitor.updated_at = now_millis;
  monitor.status = meeting_monitor::MeetingMonitorStatus::Stopped;
  builder.manage(std::make_shared<meeting_monitor::MeetingMonitorStateLock>(std::move(monitor)));
  builder.manage(std::make_shared<audio::AudioRecorderLock>(audio::audio_recorder_new()));
  builder.manage(std::make_shared<audio::SystemAudioRecorderLock>(audio::system_audio_recorder_new()));
  builder.manage(std::make_shared<model_download::ModelDownloadState>());
}

}  // namespace tavro::startup
