#include "bridge/command_table.h"

#include <algorithm>
#include <array>

#include "audio/recorder.h"
#include "bridge/commands.h"
#include "bridge/not_available.h"
#include "meeting_monitor/state.h"
#include "records/audio_model_inputs.h"
#include "records/service_inputs.h"
#include "shortcut/state.h"

namespace tavro::bridge {
namespace {

using arg::App;
using arg::Input;
using arg::Sentry;
using arg::Text;

using Recorder = arg::State<"recorder", audio::AudioRecorderLock>;
using SystemRecorder = arg::State<"recorder", audio::SystemAudioRecorderLock>;
using Monitor = arg::State<"monitor", meeting_monitor::MeetingMonitorStateLock>;

using StartMeetingMonitorInput = Input<"input", &records::read_start_meeting_monitor_input>;
using TranscodeInput = Input<"input", &records::read_transcode_audio_input>;
using AppUpdateInput = Input<"input", &records::read_check_app_update_input>;

constexpr auto reported = Reported::yes;
constexpr auto unreported = Reported::no;

constexpr auto in_dispatcher = CommandKind::in_dispatcher;
constexpr auto synchronous = CommandKind::synchronous;
constexpr auto async_task = CommandKind::async_task;

// The arguments of each command are listed in the order in which they are
// obtained; the first that cannot be obtained is the reply.
constexpr std::array<CommandEntry, 63> commands{{
    // Handled inside the dispatcher.
    {"exit_app", in_dispatcher, &exit_app},
    {"open_window", in_dispatcher, &open_window},
    {"close_window", in_dispatcher, &close_window},
    {"hide_main_window", in_dispatcher, &hide_main_window},
    {"is_system_audio_paused", in_dispatcher, &not_available_yet<unreported, SystemRecorder>},
    {"audit_meeting_monitor_permissions", in_dispatcher, &not_available_yet<unreported, Sentry>},
    {"start_desktop_receive_mobile_file_service", in_dispatcher, &start_desktop_receive_mobile_file_service},
    {"stop_desktop_receive_mobile_file_service", in_dispatcher, &stop_desktop_receive_mobile_file_service},
    {"restart_desktop_receive_mobile_file_service", in_dispatcher, &restart_desktop_receive_mobile_file_service},
    {"get_desktop_receive_mobile_file_service_status", in_dispatcher,
     &get_desktop_receive_mobile_file_service_status},

    // Synchronous wrappers.
    {"start_recording", synchronous, &not_available_yet<reported, App, Recorder, Sentry>},
    {"stop_recording", synchronous, &not_available_yet<reported, Recorder, Sentry, Text<"path">>},
    {"stop_recording_to_bytes", synchronous, &not_available_yet<reported, Recorder, Sentry>},
    {"pause_recording", synchronous, &not_available_yet<reported, Recorder, Sentry>},
    {"resume_recording", synchronous, &not_available_yet<reported, Recorder, Sentry>},
    {"cancel_recording", synchronous, &not_available_yet<reported, Recorder, Sentry>},
    {"is_recording", synchronous, &not_available_yet<unreported, Recorder>},
    {"is_paused", synchronous, &not_available_yet<unreported, Recorder>},
    {"check_microphone_permission", synchronous, &not_available_yet<reported, Sentry>},
    {"check_microphone_hardware", synchronous, &not_available_yet<unreported, Sentry>},
    {"start_system_audio_recording", synchronous, &not_available_yet<reported, App, SystemRecorder, Sentry>},
    {"stop_system_audio_recording", synchronous, &not_available_yet<reported, SystemRecorder, Sentry, Text<"path">>},
    {"stop_system_audio_recording_to_bytes", synchronous, &not_available_yet<reported, SystemRecorder, Sentry>},
    {"pause_system_audio_recording", synchronous, &not_available_yet<reported, SystemRecorder, Sentry>},
    {"resume_system_audio_recording", synchronous, &not_available_yet<reported, SystemRecorder, Sentry>},
    {"cancel_system_audio_recording", synchronous, &not_available_yet<reported, SystemRecorder, Sentry>},
    {"is_system_audio_recording", synchronous, &not_available_yet<unreported, SystemRecorder>},
    // The meeting monitor decodes its input before it looks up its state.
    {"start_meeting_monitor", synchronous,
     &not_available_yet<reported, App, StartMeetingMonitorInput, Monitor, Sentry>},
    {"stop_meeting_monitor", synchronous, &not_available_yet<reported, App, Monitor, Sentry>},
    {"get_meeting_monitor_status", synchronous, &not_available_yet<reported, Monitor, Sentry>},
    {"open_meeting_monitor_permission_settings", synchronous, &not_available_yet<reported, Text<"kind">, Sentry>},
    {"list_installed_meeting_monitor_applications", synchronous, &not_available_yet<unreported, Sentry>},
    {"register_recording_shortcut", synchronous, &register_recording_shortcut},
    {"clear_recording_shortcut", synchronous, &clear_recording_shortcut},
    {"get_recording_shortcut_registration", synchronous, &get_recording_shortcut_registration},
    {"get_transcription_runtime_resources", synchronous, &get_transcription_runtime_resources},
    {"get_transcription_model_file_state", synchronous, &get_transcription_model_file_state},
    {"get_windows_gpu_capability", synchronous, &not_available_yet<unreported>},
    {"show_macos_user_notification", synchronous, &show_macos_user_notification},
    {"set_sentry_enabled", synchronous, &set_sentry_enabled},
    {"get_device_uuid", synchronous, &not_available_yet<unreported>},
    {"get_device_name", synchronous, &not_available_yet<unreported>},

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
    {"transcode_audio", async_task, &not_available_yet<unreported, App, TranscodeInput>},
    {"download_transcription_model", async_task, &download_transcription_model},
    {"start_google_oauth_loopback", async_task, &not_available_yet<reported, App, Sentry>},
    {"check_app_update", async_task, &not_available_yet<reported, App, AppUpdateInput, Sentry>},
}};

// Every name is 8 to 46 bytes long: any other length is not a command.
constexpr auto name_lengths = [] {
  std::size_t shortest = commands[0].name.size(), longest = shortest;
  for (const auto& entry : commands) {
    shortest = std::min(shortest, entry.name.size());
    longest = std::max(longest, entry.name.size());
  }
  return std::pair{shortest, longest};
}();

}  // namespace

std::span<const CommandEntry> command_table() { return commands; }

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < name_lengths.first || name.size() > name_lengths.second) return nullptr;
  const auto found = std::ranges::find(commands, name, &CommandEntry::name);
  return found == commands.end() ? nullptr : &*found;
}

}  // namespace tavro::bridge
