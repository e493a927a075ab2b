// The handlers of the commands whose bodies this program has; the table
// (command_table.cpp) binds them to their names.
#pragma once

#include "bridge/call.h"

namespace tavro::bridge {

// Handled inside the dispatcher.
void exit_app(Call& call);
void open_window(Call& call);
void close_window(Call& call);
void hide_main_window(Call& call);
void is_system_audio_paused(Call& call);
void start_desktop_receive_mobile_file_service(Call& call);
void stop_desktop_receive_mobile_file_service(Call& call);
void restart_desktop_receive_mobile_file_service(Call& call);
void get_desktop_receive_mobile_file_service_status(Call& call);
// Looks up the crash-report runtime and rejects when it cannot be obtained, although the audit
// body takes no argument, so the runtime must be in the managed state before this command can
// answer.
void audit_meeting_monitor_permissions(Call& call);

// Synchronous wrappers.
void start_recording(Call& call);
void stop_recording(Call& call);
void stop_recording_to_bytes(Call& call);
void pause_recording(Call& call);
void resume_recording(Call& call);
// Resolves to null when nothing is being recorded, where pause_recording and resume_recording
// reject, so a caller need not ask is_recording first.
void cancel_recording(Call& call);
void is_recording(Call& call);
void is_paused(Call& call);
void check_microphone_permission(Call& call);
void check_microphone_hardware(Call& call);
void start_system_audio_recording(Call& call);
void stop_system_audio_recording(Call& call);
void stop_system_audio_recording_to_bytes(Call& call);
void pause_system_audio_recording(Call& call);
void resume_system_audio_recording(Call& call);
void cancel_system_audio_recording(Call& call);
void is_system_audio_recording(Call& call);
// Reads "input" before it looks up the monitor's state, so an input that cannot be used is
// rejected without the monitor's lock being needed.
void start_meeting_monitor(Call& call);
void stop_meeting_monitor(Call& call);
void get_meeting_monitor_status(Call& call);
void open_meeting_monitor_permission_settings(Call& call);
void list_installed_meeting_monitor_applications(Call& call);
void set_sentry_enabled(Call& call);
void show_macos_user_notification(Call& call);
void register_recording_shortcut(Call& call);
void clear_recording_shortcut(Call& call);
void get_recording_shortcut_registration(Call& call);
void get_transcription_runtime_resources(Call& call);
void get_windows_gpu_capability(Call& call);
void get_device_uuid(Call& call);
void get_device_name(Call& call);

// Synchronous on the main thread.
void get_transcription_model_file_state(Call& call);

// Async tasks.
void check_network_connectivity(Call& call);
// The handlers of this group run on the async pool: dispatch_command moves the invocation into a
// task and returns, so none of them may count on being on the main thread.
void transcode_audio(Call& call);
void send_sentry_event(Call& call);
void download_transcription_model(Call& call);
void cancel_transcription_model_download(Call& call);
void vantor_init(Call& call);
void vantor_process(Call& call);
void vantor_stop(Call& call);
// With no engine instance to release this resolves to null, whereas vantor_stop rejects because it
// has no active handle.
void vantor_finalize(Call& call);
void vantor_append_trace_log(Call& call);
void vantor_stream_create(Call& call);
void vantor_stream_accept_waveform(Call& call);
void vantor_stream_process(Call& call);
void vantor_stream_get_result(Call& call);
void vantor_stream_get_buffer_info(Call& call);
void vantor_stream_input_finished(Call& call);
// Also the body of "vantor_stream_stop".
void vantor_stream_reset(Call& call);
// Resolves to null when there is no stream, while vantor_stream_reset and the other commands that
// need an open stream reject.
void vantor_stream_destroy(Call& call);
void start_google_oauth_loopback(Call& call);
void check_app_update(Call& call);

}  // namespace tavro::bridge
