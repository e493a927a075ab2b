// The recorder: its descriptor, the port every window uses with its
// records and broadcast events, and the parts the pages compose.
export { recorderFeature } from './recorder-feature';
export {
  RECORDER_CMD_ERROR,
  RecorderRequest,
  type FallbackReason,
  type ModeRequest,
  type RecorderPort,
  type SessionSnapshot,
  type SessionSource,
  type SessionStatus,
  type StartAnswer,
  type StartRequest,
} from './recorder-port';
export {
  RecorderBroadcasts,
  type AudioSourceModeChanged,
  type LastSessionRealtimeSummary,
  type MicrophoneDeviceEvent,
  type ModeChangeReason,
  type RealtimeSnapshotChanged,
  type SessionStatusChanged,
} from './broadcast';
export type { RealtimeSnapshot, RealtimeStatus, RealtimeSummary } from './realtime/realtime-driver';
export type { LiveSegment } from './realtime/stream-result';
export { AUDIO_SOURCE_MODES, isAudioSourceMode, sourcesOf, usesMicrophone, usesSystemAudio, type AudioSourceMode } from './types';
export { productName, RECORDER_LOCALES } from './locale-text';
export { RecorderPanelController, type PanelUi, type SheetChoice } from './panel/panel-controller';
export { RecordButton } from './panel/record-button';
export { RecorderPanel } from './panel/recorder-panel';
export { RecorderPanelHost } from './panel/panel-host';
export { formatRecordingTime } from './panel/recording-time';
export { isRecordingStatus, type PanelSessionStatus, type RecorderState } from './panel/recorder-slice';
