// The one home of the front end's stored settings: every local-storage key
// with its reader (defaults and checks applied) and its writer (the value
// normalised, the stored value answered), the two changes announced inside
// the writing window, and the interface languages the language setting
// chooses from. Features call these and never touch local storage.
export { onStorageChange } from './local-kv';
export { StoredRecordStore, useStoredRecord, type StoredRecord } from './stored-record-store';
export { StorageKeys } from './keys';
export { crashReportingFromStorageValue, readCrashReportingEnabled, writeCrashReportingEnabled } from './crash-reporting';
export {
  analyticsEnabledFromStorageValue,
  hasAnalyticsFirstMarker,
  migrateAnalyticsConsent,
  readAnalyticsDebug,
  readAnalyticsDownloadId,
  readAnalyticsEnabled,
  removeAnalyticsDownloadId,
  setAnalyticsFirstMarker,
  writeAnalyticsDownloadId,
  writeAnalyticsEnabled,
} from './analytics';
export {
  normalizeInterfaceLanguage,
  readInterfaceLanguageSetting,
  writeInterfaceLanguageSetting,
  type InterfaceLanguageSetting,
} from './interface-language';
export {
  getEffectiveInterfaceLanguage,
  getRequestLanguage,
  INTERFACE_LANGUAGES,
  type InterfaceLanguage,
  type InterfaceLanguageEntry,
} from './languages';
export {
  DEFAULT_SORT_OPTION,
  readFileListSortOption,
  validSortOption,
  writeFileListSortOption,
  type SortOption,
} from './file-list-preference';
export { readLegacyAuthSession, removeLegacyAuthSession } from './auth-session';
export {
  INVALID_SERVER_BASE_URL,
  normalizeServerBaseUrl,
  readDeveloperServerBaseUrl,
  writeDeveloperServerBaseUrl,
} from './server-base-url';
export { readCachedDeviceName, readCachedDeviceUuid, writeCachedDeviceName, writeCachedDeviceUuid } from './device';
export {
  legacyTranscriptionFileParamIds,
  normalizeTranscriptionSettings,
  readLegacyTranscriptionFileParams,
  readTranscriptionSettings,
  removeLegacyTranscriptionFileParams,
  writeTranscriptionSettings,
  type LegacyTranscriptionFileParams,
  type TranscriptionSettings,
} from './transcription-settings';
export {
  normalizeLocalModelDownloads,
  readLocalModelDownloads,
  writeLocalModelDownloads,
  type LocalModelDownloads,
  type LocalModelDownloadState,
  type LocalModelDownloadStatus,
} from './local-model-downloads';
export {
  listenSummarySettingsChanged,
  normalizeSummarySettings,
  readLegacySummaryFileParams,
  readSummarySettings,
  removeLegacySummaryFileParams,
  SUMMARY_SETTINGS_CHANGED_EVENT,
  writeSummarySettings,
  type LegacySummaryFileParams,
  type SummarySettings,
} from './summary-settings';
export { normalizeGuidePresetState, readGuidePresetState, writeGuidePresetState, type GuidePresetState } from './guide-preset';
export {
  DEFAULT_MEETING_APPLICATION_IDS,
  listenMeetingMonitorSettingsChanged,
  MEETING_MONITOR_SETTINGS_CHANGED_EVENT,
  normalizeMeetingMonitorSettings,
  readMeetingMonitorSettings,
  writeMeetingMonitorSettings,
  type MeetingMonitorSettings,
} from './meeting-monitor-settings';
export { normalizeRecordingShortcut, readRecordingShortcut, writeRecordingShortcut, type RecordingShortcut } from './recording-shortcut';
