// The recorder's broadcast events: sent by "main-page" to every window (a
// failed send is ignored), followed in every window. One emit/listen pair
// per event.
import { errorText, logWarn, RecorderBroadcast, type WindowTransport } from '../native';
import type { RealtimeSnapshot, RealtimeSummary } from './realtime/realtime-driver';
import type { SessionSource, SessionStatus } from './recorder-port';
import type { AudioSourceMode } from './types';

export type ModeChangeReason = 'manual' | 'meetingFallback' | 'microphoneRestored' | 'microphoneDisconnected';

export interface SessionStatusChanged {
  occurredAt: number;
  source: SessionSource;
  status: SessionStatus;
}
export interface AudioSourceModeChanged {
  audioSourceMode: AudioSourceMode;
  occurredAt: number;
  reason: ModeChangeReason;
  source: SessionSource;
}
export interface MicrophoneDeviceEvent {
  audioSourceMode: AudioSourceMode;
  kind: 'disconnected' | 'reconnected';
  occurredAt: number;
  restoreAudioSourceMode?: AudioSourceMode;
  source: SessionSource;
}
export interface RealtimeSnapshotChanged {
  occurredAt: number;
  snapshot: RealtimeSnapshot;
  source: SessionSource;
}
export interface LastSessionRealtimeSummary {
  occurredAt: number;
  source: SessionSource;
  summary?: RealtimeSummary;
}

interface Payloads {
  [RecorderBroadcast.SESSION_STATUS_CHANGED]: SessionStatusChanged;
  [RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED]: AudioSourceModeChanged;
  [RecorderBroadcast.MICROPHONE_DEVICE_EVENT]: MicrophoneDeviceEvent;
  [RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED]: RealtimeSnapshotChanged;
  [RecorderBroadcast.LAST_SESSION_REALTIME_SUMMARY]: LastSessionRealtimeSummary;
}
export type RecorderBroadcastName = keyof Payloads;

/** The recorder's events over one window's transport. */
export class RecorderBroadcasts {
  constructor(private readonly transport: WindowTransport) {}

  emit<K extends RecorderBroadcastName>(name: K, payload: Payloads[K]): void {
    this.transport.emit(name, payload).catch((e) => logWarn(`[recorder] broadcast failed event=${name} message=${errorText(e)}`));
  }

  listen<K extends RecorderBroadcastName>(name: K, handler: (payload: Payloads[K]) => void): Promise<() => void> {
    return this.transport.listen<Payloads[K]>(name, handler);
  }
}
