// The native side as the rest of the front end uses it: one function per
// command, events, the log, the window's role and the shell's services. The
// raw bridge (the shell's injected object and the functions over it) stays
// inside this folder.
export { isAutomationRun, isNativeShell, nativeWindowLabel, NOT_IN_NATIVE_SHELL, type EventHandler } from './client';
export { emitEvent, emitToWindow, listenEvent, redactCredentials } from './events';
export { errorText, logDebug, logError, logInfo, logWarn } from './log';
export {
  getWindowLabel,
  getWindowRole,
  isMainWindow,
  MAIN_WINDOW_LABEL,
  MEETING_RECORDER_WINDOW_LABEL,
  roleOfLabel,
  SETTING_WINDOW_LABEL,
  type WindowRole,
} from './window-role';
export { nativeTransport, type WindowTransport } from './window-transport';
export { ASSET_URL_PREFIX, assetPathOf, assetUrl, mediaUrl } from './asset-url';
export { takesWindowsBranch } from './platform';
export { DomainMirror, Event as WindowEvent, GoogleOAuth, RecorderBroadcast } from './names';
export { MEETING_APPLICATION_IDS, type MeetingApplicationId } from './meeting-applications';
export {
  microphoneCaptureAdapter,
  systemAudioCaptureAdapter,
  type AudioDataPayload,
  type CaptureAdapter,
  type RecordingStatusPayload,
} from './capture';
export {
  checkAppUpdate,
  getDeviceName,
  getDeviceUuid,
  startGoogleOAuthLoopback,
  type CheckAppUpdateInput,
  type GoogleOAuthLoopbackStart,
  type UpdateMetadata as CheckAppUpdateMetadata,
} from './commands/device';
export {
  cancelTranscriptionModelDownload,
  downloadTranscriptionModel,
  getTranscriptionModelFileState,
  getTranscriptionRuntimeResources,
  transcodeAudio,
  vantorAppendTraceLog,
  vantorFinalize,
  vantorInit,
  vantorProcess,
  vantorStop,
  vantorStreamAcceptWaveform,
  vantorStreamCreate,
  vantorStreamDestroy,
  vantorStreamGetBufferInfo,
  vantorStreamGetResult,
  vantorStreamInputFinished,
  vantorStreamProcess,
  vantorStreamReset,
  vantorStreamStop,
  type DownloadTranscriptionModelInput,
  type InitConfig,
  type StreamAcceptWaveformInput,
  type StreamCreateConfig,
  type TranscodeAudioInput,
  type TranscodeAudioResult,
  type VantorProcessResult,
  type VantorStreamResult,
} from './commands/engine';
export {
  auditMeetingMonitorPermissions,
  getMeetingMonitorStatus,
  listenMeetingSessionActive,
  listenMeetingSessionInactive,
  listInstalledMeetingMonitorApplications,
  openMeetingMonitorPermissionSettings,
  startMeetingMonitor,
  stopMeetingMonitor,
  type InstalledMeetingApplications,
  type MeetingMonitorPermissionAudit,
  type MeetingSessionEvent,
  type MeetingMonitorStatusPayload,
} from './commands/meeting-monitor';
export {
  getDesktopReceiveMobileFileServiceStatus,
  listenMobileFileReceived,
  listenReceiveStatusChanged,
  restartDesktopReceiveMobileFileService,
  startDesktopReceiveMobileFileService,
  stopDesktopReceiveMobileFileService,
  type DesktopReceiveMobileFileStatus,
  type MobileFileReceivedEvent,
} from './commands/receiver';
export {
  cancelRecording,
  cancelSystemAudioRecording,
  checkMicrophoneHardware,
  checkMicrophonePermission,
  isPaused,
  isRecording,
  isSystemAudioPaused,
  isSystemAudioRecording,
  pauseRecording,
  pauseSystemAudioRecording,
  resumeRecording,
  resumeSystemAudioRecording,
  startRecording,
  startSystemAudioRecording,
  stopRecording,
  stopSystemAudioRecording,
} from './commands/recorder';
export {
  clearRecordingShortcut,
  listenRecordingShortcutTriggered,
  registerRecordingShortcut,
  setSentryEnabled,
  type RecordingShortcutRegistration,
} from './commands/sentry-shortcut';
export {
  closeWindow,
  exitApp,
  hideMainWindow,
  listenDesktopFileDragDrop,
  openWindowCommand,
  type DesktopFileDragDrop,
  type WindowConfig,
} from './commands/window';
export { base64ToBytes, bytesToBase64 } from './shell/base64';
export {
  closeCurrentWindow,
  currentMonitor,
  isWindowMaximized,
  minimizeWindow,
  primaryMonitor,
  setWindowFocus,
  setWindowPosition,
  setWindowSize,
  setWindowTitle,
  showWindow,
  startWindowDragging,
  toggleMaximizeWindow,
  windowScaleFactor,
  type Monitor,
} from './shell/current-window';
export {
  isNotificationPermissionGranted,
  openDialog,
  openUrl,
  requestNotificationPermission,
  saveDialog,
  showNotification,
  type DialogFilter,
} from './shell/desktop';
export {
  absolutePathExists,
  appConfigExists,
  appConfigReadFile,
  appDataExists,
  appDataMkdir,
  appDataOpen,
  appDataReadFile,
  appDataRemove,
  appDataRename,
  appDataStat,
  appDataWriteFile,
  closeResource,
  copyAppDataFileTo,
  copyFileToAppData,
  fileRead,
  fileSeek,
  fileWrite,
  openFileAt,
  statFileAt,
  writeFileAt,
  type FileStat,
  type OpenOptions,
  type SeekFrom,
} from './shell/fs';
export { nativeFetch, type NativeRequest, type NativeResponse } from './shell/http';
export { secretDelete, secretGet, secretSet } from './shell/secret';
export { appName, appVersion, osLocale, osPlatform, osType, osVersion } from './shell/os';
export { appDataDir } from './shell/path';
export { sqlClose, sqlExecute, sqlLoad, sqlSelect, type ExecuteResult as SqlExecuteResult } from './shell/sql';
export {
  check as checkForUpdate,
  Update,
  type CheckOptions,
  type DownloadEvent,
  type DownloadOptions,
  type UpdateMetadata,
} from './updater';
