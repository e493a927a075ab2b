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

// Synchronous wrappers.
void set_sentry_enabled(Call& call);
void show_macos_user_notification(Call& call);

// Synchronous on the main thread.
void get_transcription_model_file_state(Call& call);

// Async tasks.
void check_network_connectivity(Call& call);
void send_sentry_event(Call& call);
void download_transcription_model(Call& call);
void cancel_transcription_model_download(Call& call);
void check_app_update(Call& call);

}  // namespace tavro::bridge
