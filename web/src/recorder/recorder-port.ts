// The recorder port: the same operations in every window. "main-page" runs
// the one recording session (RecorderService); every other window reaches
// it through "recorder-command:*" requests (RecorderBridgeProxy) and learns
// of changes through the recorder's broadcast events.
import type { AudioDataPayload } from '../native';
import type { RealtimeSnapshot, RealtimeSummary } from './realtime/realtime-driver';
import type { AudioSourceMode } from './types';

export const RECORDER_CMD_ERROR = 'RECORDER_CMD_ERROR';

export const RecorderRequest = {
  CHECK_MICROPHONE_HARDWARE: 'recorder-command:check-microphone-hardware',
  CHECK_MICROPHONE_PERMISSION: 'recorder-command:check-microphone-permission',
  GET_SESSION_SNAPSHOT: 'recorder-command:get-session-snapshot',
  GET_REALTIME_SNAPSHOT: 'recorder-command:get-realtime-snapshot',
  GET_LAST_SESSION_REALTIME_SUMMARY: 'recorder-command:get-last-session-realtime-summary',
  START: 'recorder-command:start',
  SET_AUDIO_SOURCE_MODE: 'recorder-command:set-audio-source-mode',
  UPDATE_REALTIME_LANGUAGE: 'recorder-command:update-realtime-language',
  PAUSE: 'recorder-command:pause',
  RESUME: 'recorder-command:resume',
  CANCEL: 'recorder-command:cancel',
  COMPLETE: 'recorder-command:complete',
  COMPLETE_MEETING_RECORDING: 'recorder-command:complete-meeting-recording',
} as const;

export type SessionSource = 'manual' | 'meetingMonitor' | (string & {});
export type SessionStatus = 'idle' | 'recording' | 'paused';
export type FallbackReason = 'microphoneDeviceMissing' | 'microphonePermissionDenied';

export interface StartRequest {
  audioSourceMode: AudioSourceMode;
  source?: SessionSource;
}
export interface StartAnswer {
  audioSourceMode: AudioSourceMode;
  microphoneFallback?: boolean;
  fallbackReason?: FallbackReason;
}
export interface ModeRequest {
  audioSourceMode: AudioSourceMode;
  forceRestart?: boolean;
}
export interface SessionSnapshot {
  audioSourceMode: AudioSourceMode;
  source: SessionSource;
  status: SessionStatus;
}

export interface RecorderPort {
  checkMicrophoneHardware(): Promise<boolean>;
  checkMicrophonePermission(): Promise<boolean>;
  getSessionSnapshot(): Promise<SessionSnapshot>;
  getRealtimeSnapshot(): Promise<RealtimeSnapshot>;
  getLastSessionRealtimeSummary(): Promise<RealtimeSummary | undefined>;
  start(request: StartRequest): Promise<StartAnswer>;
  setAudioSourceMode(request: ModeRequest): Promise<{ audioSourceMode: AudioSourceMode }>;
  updateRealtimeLanguage(request: { language: string }): Promise<void>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  cancel(): Promise<void>;
  complete(options?: Record<string, never>): Promise<number>;
  completeMeetingRecording(): Promise<number>;
  listenAudioData(handler: (payload: AudioDataPayload) => void): Promise<() => void>;
  listenSessionStatusChanged(handler: (status: SessionStatus) => void): Promise<() => void>;
  listenRealtimeSnapshotChanged(handler: (snapshot: RealtimeSnapshot) => void): Promise<() => void>;
}
