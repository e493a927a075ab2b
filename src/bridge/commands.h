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
void start_desktop_receive_mobile_file_service(Call& call);
void stop_desktop_receive_mobile_file_service(Call& call);
void restart_desktop_receive_mobile_file_service(Call& call);
void get_desktop_receive_mobile_file_service_status(Call& call);

// Synchronous wrappers.
void set_sentry_enabled(Call& call);
void show_macos_user_notification(Call& call);
void register_recording_shortcut(Call& call);
void clear_recording_shortcut(Call& call);
void get_recording_shortcut_registration(Call& call);
void get_windows_gpu_capability(Call& call);
void get_device_uuid(Call& call);
void get_device_name(Call& call);

// Synchronous on the main thread.
void get_transcription_model_file_state(Call& call);

// Async tasks.
void check_network_connectivity(Call& call);
void send_sentry_event(Call& call);
void download_transcription_model(Call& call);
void cancel_transcription_model_download(Call& call);
void start_google_oauth_loopback(Call& call);

}  // namespace tavro::bridge
