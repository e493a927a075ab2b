// Every native command and event name the pages know, grouped by area.
// Feature code calls the functions of this folder; it never spells a name.

export const Recorder = {
  CHECK_MICROPHONE_PERMISSION: 'check_microphone_permission',
  CHECK_MICROPHONE_HARDWARE: 'check_microphone_hardware',
  START_RECORDING: 'start_recording',
  STOP_RECORDING: 'stop_recording',
  CANCEL_RECORDING: 'cancel_recording',
  PAUSE_RECORDING: 'pause_recording',
  RESUME_RECORDING: 'resume_recording',
  IS_RECORDING: 'is_recording',
  IS_PAUSED: 'is_paused',
  // Named, not called by the pages.
  STOP_RECORDING_TO_BYTES: 'stop_recording_to_bytes',
  AUDIO_DATA_EVENT: 'audio-data',
  STATUS_CHANGED_EVENT: 'recording-status-changed',
} as const;

export const SystemRecorder = {
  START: 'start_system_audio_recording',
  STOP: 'stop_system_audio_recording',
  CANCEL: 'cancel_system_audio_recording',
  PAUSE: 'pause_system_audio_recording',
  RESUME: 'resume_system_audio_recording',
  IS_RECORDING: 'is_system_audio_recording',
  IS_PAUSED: 'is_system_audio_paused',
  // Named, not called by the pages.
  STOP_TO_BYTES: 'stop_system_audio_recording_to_bytes',
  AUDIO_DATA_EVENT: 'system-audio-data',
  STATUS_CHANGED_EVENT: 'system-recording-status-changed',
} as const;

export const MeetingMonitor = {
  START: 'start_meeting_monitor',
  STOP: 'stop_meeting_monitor',
  GET_STATUS: 'get_meeting_monitor_status',
  AUDIT_PERMISSIONS: 'audit_meeting_monitor_permissions',
  OPEN_PERMISSION_SETTINGS: 'open_meeting_monitor_permission_settings',
  LIST_INSTALLED_APPLICATIONS: 'list_installed_meeting_monitor_applications',
  // Named, not listened to.
  STATUS_CHANGED_EVENT: 'meeting-monitor-status-changed',
  SESSION_ACTIVE_EVENT: 'meeting-monitor-session-active',
  SESSION_INACTIVE_EVENT: 'meeting-monitor-session-inactive',
} as const;

export const Device = {
  GET_DEVICE_UUID: 'get_device_uuid',
  GET_DEVICE_NAME: 'get_device_name',
  // Named, not called by the pages.
  GET_WINDOWS_GPU_CAPABILITY: 'get_windows_gpu_capability',
} as const;

export const Network = {
  // Named, not called by the pages.
  CHECK_NETWORK_CONNECTIVITY: 'check_network_connectivity',
} as const;

export const AppUpdate = {
  CHECK_APP_UPDATE: 'check_app_update',
} as const;

export const DesktopReceiveMobileFile = {
  START_SERVICE: 'start_desktop_receive_mobile_file_service',
  STOP_SERVICE: 'stop_desktop_receive_mobile_file_service',
  RESTART_SERVICE: 'restart_desktop_receive_mobile_file_service',
  GET_SERVICE_STATUS: 'get_desktop_receive_mobile_file_service_status',
  STATUS_CHANGED_EVENT: 'desktop-receive-mobile-file-status-changed',
  RECEIVED_EVENT: 'desktop-receive-mobile-file-received',
} as const;

export const Import = {
  FILE_DRAG_DROP_EVENT: 'desktop-file-drag-drop',
} as const;

export const GoogleOAuth = {
  START_LOOPBACK: 'start_google_oauth_loopback',
  CALLBACK_EVENT: 'google-oauth-loopback-callback',
  ERROR_EVENT: 'google-oauth-loopback-error',
} as const;

export const Sentry = {
  SET_SENTRY_ENABLED: 'set_sentry_enabled',
  // Named, not called by the pages.
  SEND_SENTRY_EVENT: 'send_sentry_event',
} as const;

export const Notification = {
  // Named, not called by the pages.
  SHOW_MACOS_USER_NOTIFICATION: 'show_macos_user_notification',
} as const;

export const Shortcut = {
  REGISTER_RECORDING_SHORTCUT: 'register_recording_shortcut',
  CLEAR_RECORDING_SHORTCUT: 'clear_recording_shortcut',
  // Named, not called by the pages.
  GET_RECORDING_SHORTCUT_REGISTRATION: 'get_recording_shortcut_registration',
  TRIGGERED_EVENT: 'recording-shortcut-triggered',
} as const;

export const Audio = {
  TRANSCODE_AUDIO: 'transcode_audio',
} as const;

export const Vantor = {
  INIT: 'vantor_init',
  PROCESS: 'vantor_process',
  STOP: 'vantor_stop',
  FINALIZE: 'vantor_finalize',
  APPEND_TRACE_LOG: 'vantor_append_trace_log',
  STREAM_CREATE: 'vantor_stream_create',
  STREAM_ACCEPT_WAVEFORM: 'vantor_stream_accept_waveform',
  STREAM_PROCESS: 'vantor_stream_process',
  STREAM_RESET: 'vantor_stream_reset',
  STREAM_INPUT_FINISHED: 'vantor_stream_input_finished',
  STREAM_STOP: 'vantor_stream_stop',
  STREAM_DESTROY: 'vantor_stream_destroy',
  STREAM_GET_RESULT: 'vantor_stream_get_result',
  STREAM_GET_BUFFER_INFO: 'vantor_stream_get_buffer_info',
  GET_TRANSCRIPTION_RUNTIME_RESOURCES: 'get_transcription_runtime_resources',
} as const;

export const ModelDownload = {
  DOWNLOAD: 'download_transcription_model',
  CANCEL: 'cancel_transcription_model_download',
  GET_FILE_STATE: 'get_transcription_model_file_state',
  PROGRESS_EVENT: 'model-download-progress',
} as const;

export const Window = {
  OPEN_WINDOW: 'open_window',
  CLOSE_WINDOW: 'close_window',
  HIDE_MAIN_WINDOW: 'hide_main_window',
  EXIT_APP: 'exit_app',
} as const;

export const DeepLink = {
  // Not listened to by the pages.
  DEEP_LINK_EVENT: 'tavro://deep-link',
} as const;

// Events between the program's own windows. (The settings window's
// navigation event belongs to navigation/, which sends and follows it.)
export const Event = {
  LANGUAGE_CHANGE: 'language-change',
} as const;

export const DomainMirror = {
  FILE: 'tavro://file-domain-event',
  TRANSCRIPTION: 'tavro://transcription-domain-event',
  SUMMARY: 'tavro://summary-domain-event',
  AUTH: 'tavro://auth-domain-event',
} as const;

export const RecorderBroadcast = {
  AUDIO_SOURCE_MODE_CHANGED: 'recorder-audio-source-mode-changed',
  MICROPHONE_DEVICE_EVENT: 'recorder-microphone-device-event',
  SESSION_STATUS_CHANGED: 'recorder-session-status-changed',
  REALTIME_SNAPSHOT_CHANGED: 'recorder-realtime-snapshot-changed',
  LAST_SESSION_REALTIME_SUMMARY: 'recorder-last-session-realtime-summary',
  MEETING_RECORDER_WINDOW_STATE: 'meeting-recorder-window-state',
} as const;
