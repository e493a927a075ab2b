// Every local-storage key of the front end. Values are JSON texts; a key is
// "tavro." + area + name + a version suffix, and a new incompatible form
// takes a new suffix. Per-file keys end in "." and the file id.

export const StorageKeys = {
  INTERFACE_LANGUAGE: 'tavro.interfaceLanguage.setting.v1',
  FILE_LIST_PREFERENCE: 'tavro.file-list.preference.v1',
  // Moved to the protected per-user store once when found here.
  AUTH_SESSION: 'tavro.auth.session.v2',
  DEVELOPER_SERVER_BASE_URL: 'tavro.developer.serverBaseUrl.v1',
  DEVICE_UUID: 'tavro.device.uuid.v1',
  DEVICE_NAME: 'tavro.device.name.v1',
  CRASH_REPORTING_ENABLED: 'tavro.crashReporting.enabled.v1',
  ANALYTICS_ENABLED: 'tavro.analytics.enabled.v1',
  ANALYTICS_CONSENT: 'tavro.analytics.consent.v1',
  ANALYTICS_DEBUG: 'tavro.analytics.debug.v1',
  TRANSCRIPTION_SETTINGS: 'tavro.transcription.settings.v1',
  TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS: 'tavro.transcription.localModelDownloads.v1',
  // The one older key without the prefix.
  SUMMARY_SETTINGS: 'summary:settings',
  GUIDE_PRESET: 'tavro.guide-preset.v1',
  MEETING_MONITOR_SETTINGS: 'tavro.meeting-monitor.settings.v1',
  RECORDING_SHORTCUT: 'tavro.recording.shortcut.v1',
} as const;

export const analyticsFirstMarkerKey = (event: string, key: string) => `tavro.analytics.first-marker.${event}.${key}`;
export const analyticsDownloadIdKey = (modelId: string) => `tavro.analytics.download-id.${modelId}`;
export const TRANSCRIPTION_FILE_PARAMS_PREFIX = 'tavro.transcription.file-params.v1.';
export const transcriptionFileParamsKey = (fileId: number) => TRANSCRIPTION_FILE_PARAMS_PREFIX + fileId;
export const summaryFileParamsKey = (fileId: number) => `tavro.summary.file-params.v1.${fileId}`;
