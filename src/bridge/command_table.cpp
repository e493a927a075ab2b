/*
 * Maps a command name to its handler and to the way the dispatcher is to run it. The entries form
 * one constexpr array, so there is no registration step at start-up and concurrent readers need no
 * lock. The accepted name lengths are worked out from the same array, and find_command uses them
 * to turn away impossible names before it scans the rows. Both lookup functions hand out access to
 * the array itself, so what they return stays valid for as long as the program runs. Running a
 * handler is left to the caller.
 */
#include "bridge/command_table.h"

#include <algorithm>
#include <array>

#include "bridge/commands.h"

namespace tavro::bridge {
namespace {

// Short names for the three kinds, so that most rows of the table fit on one line. The kind is
// only recorded here; nothing in the lookup acts on it.
constexpr auto in_dispatcher = CommandKind::in_dispatcher;
constexpr auto synchronous = CommandKind::synchronous;
constexpr auto async_task = CommandKind::async_task;

// Each handler obtains its own arguments; the first that cannot be obtained
// is the reply.
constexpr std::array<CommandEntry, 63> commands{{
    // Handled inside the dispatcher.
    {"exit_app", in_dispatcher, &exit_app},
    {"open_window", in_dispatcher, &open_window},
    {"close_window", in_dispatcher, &close_window},
    {"hide_main_window", in_dispatcher, &hide_main_window},
    {"is_system_audio_paused", in_dispatcher, &is_system_audio_paused},
    {"audit_meeting_monitor_permissions", in_dispatcher, &audit_meeting_monitor_permissions},
    {"start_desktop_receive_mobile_file_service", in_dispatcher, &start_desktop_receive_mobile_file_service},
    {"stop_desktop_receive_mobile_file_service", in_dispatcher, &stop_desktop_receive_mobile_file_service},
    {"restart_desktop_receive_mobile_file_service", in_dispatcher, &restart_desktop_receive_mobile_file_service},
    {"get_desktop_receive_mobile_file_service_status", in_dispatcher,
     &get_desktop_receive_mobile_file_service_status},

    // Synchronous wrappers.
    {"start_recording", synchronous, &start_recording},
    {"stop_recording", synchronous, &stop_recording},
    {"stop_recording_to_bytes", synchronous, &stop_recording_to_bytes},
    {"pause_recording", synchronous, &pause_recording},
    {"resume_recording", synchronous, &resume_recording},
    {"cancel_recording", synchronous, &cancel_recording},
    {"is_recording", synchronous, &is_recording},
    {"is_paused", synchronous, &is_paused},
    {"check_microphone_permission", synchronous, &check_microphone_permission},
    {"check_microphone_hardware", synchronous, &check_microphone_hardware},
    {"start_system_audio_recording", synchronous, &start_system_audio_recording},
    {"stop_system_audio_recording", synchronous, &stop_system_audio_recording},
    {"stop_system_audio_recording_to_bytes", synchronous, &stop_system_audio_recording_to_bytes},
    {"pause_system_audio_recording", synchronous, &pause_system_audio_recording},
    {"resume_system_audio_recording", synchronous, &resume_system_audio_recording},
    {"cancel_system_audio_recording", synchronous, &cancel_system_audio_recording},
    {"is_system_audio_recording", synchronous, &is_system_audio_recording},
    // The meeting monitor decodes its input before it looks up its state.
    {"start_meeting_monitor", synchronous, &start_meeting_monitor},
    {"stop_meeting_monitor", synchronous, &stop_meeting_monitor},
    {"get_meeting_monitor_status", synchronous, &get_meeting_monitor_status},
    {"open_meeting_monitor_permission_settings", synchronous, &open_meeting_monitor_permission_settings},
    {"list_installed_meeting_monitor_applications", synchronous, &list_installed_meeting_monitor_applications},
    {"register_recording_shortcut", synchronous, &register_recording_shortcut},
    {"clear_recording_shortcut", synchronous, &clear_recording_shortcut},
    {"get_recording_shortcut_registration", synchronous, &get_recording_shortcut_registration},
    {"get_transcription_runtime_resources", synchronous, &get_transcription_runtime_resources},
    {"get_transcription_model_file_state", synchronous, &get_transcription_model_file_state},
    {"get_windows_gpu_capability", synchronous, &get_windows_gpu_capability},
    {"show_macos_user_notification", synchronous, &show_macos_user_notification},
    {"set_sentry_enabled", synchronous, &set_sentry_enabled},
    {"get_device_uuid", synchronous, &get_device_uuid},
    {"get_device_name", synchronous, &get_device_name},

    // Async tasks.
    {"vantor_init", async_task, &vantor_init},
    {"vantor_process", async_task, &vantor_process},
    {"vantor_stop", async_task, &vantor_stop},
    {"vantor_finalize", async_task, &vantor_finalize},
    {"vantor_append_trace_log", async_task, &vantor_append_trace_log},
    {"vantor_stream_create", async_task, &vantor_stream_create},
    {"vantor_stream_accept_waveform", async_task, &vantor_stream_accept_waveform},
    {"vantor_stream_process", async_task, &vantor_stream_process},
    {"vantor_stream_get_result", async_task, &vantor_stream_get_result},
    {"vantor_stream_get_buffer_info", async_task, &vantor_stream_get_buffer_info},
    {"vantor_stream_input_finished", async_task, &vantor_stream_input_finished},
    {"vantor_stream_reset", async_task, &vantor_stream_reset},
    {"vantor_stream_stop", async_task, &vantor_stream_reset},
    {"vantor_stream_destroy", async_task, &vantor_stream_destroy},
    {"check_network_connectivity", async_task, &check_network_connectivity},
    // Receives the crash-report client to send the page's event through it,
    // never to report its own failures.
    {"send_sentry_event", async_task, &send_sentry_event},
    {"cancel_transcription_model_download", async_task, &cancel_transcription_model_download},
    {"transcode_audio", async_task, &transcode_audio},
    {"download_transcription_model", async_task, &download_transcription_model},
    {"start_google_oauth_loopback", async_task, &start_google_oauth_loopback},
    {"check_app_update", async_task, &check_app_update},
}};

// Every name is 8 to 46 bytes long: any other length is not a command.
constexpr auto name_lengths = [] {
  // Both limits start at the first row, `exit_app`, as 8 and 8. The array's stated size must match
  // its rows: too many rows do not compile, but too few leave trailing entries with an empty name
  // and a null handler, and `shortest` would then drop to 0 and let an empty name through to the
  // scan.
  std::size_t shortest = commands[0].name.size(), longest = shortest;
  for (const auto& entry : commands) {
    shortest = std::min(shortest, entry.name.size());
    // For example, `open_window` raises this from 8 to 11, and
    // `get_desktop_receive_mobile_file_service_status` brings it to its final 46. A new row with a
    // longer or shorter name moves the limits by itself at the next build.
    longest = std::max(longest, entry.name.size());
  }
  return std::pair{shortest, longest};
}();

}  // namespace

// The span refers to the static array and copies nothing, so callers may keep it. Its order is the
// order of the rows above.
std::span<const CommandEntry> command_table() { return commands; }

const CommandEntry* find_command(std::string_view name) {
  // Both limits are inclusive. An empty name or `exit`, with 4 bytes, is refused here, while
  // `exit_app` with 8 goes on to the scan. However long a name is, it costs no more than these two
  // comparisons when it is out of range.
  if (name.size() < name_lengths.first || name.size() > name_lengths.second) return nullptr;
  // The length test only narrows the field, so the full comparison still decides: `exit_App` has 8
  // bytes and gets this far, but equals no row. The scan stops at the first match, so a second row
  // with the same name could never be reached.
  const auto found = std::ranges::find(commands, name, &CommandEntry::name);
  // An unknown name gives nullptr, which the caller must check before using the entry.
  // Dereferencing the iterator and taking the address turns it into a plain pointer to the row.
  return found == commands.end() ? nullptr : &*found;
}

}  // namespace tavro::bridge
