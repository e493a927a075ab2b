// RecorderBridgeProxy: the recorder port in the windows other than
// "main-page". Each operation is one window-bridge request to "main-page";
// the listening operations follow the broadcast events.
import { unwrapEnvelope, type WindowBridge } from '../../bridge';
import { MAIN_WINDOW_LABEL, microphoneCaptureAdapter, RecorderBroadcast, type AudioDataPayload } from '../../native';
import { RecorderBroadcasts } from '../broadcast';
import type { RealtimeSnapshot, RealtimeSummary } from '../realtime/realtime-driver';
import {
  RecorderRequest,
  type ModeRequest,
  type RecorderPort,
  type SessionSnapshot,
  type SessionStatus,
  type StartAnswer,
  type StartRequest,
} from '../recorder-port';
import type { AudioSourceMode } from '../types';

export class RecorderBridgeProxy implements RecorderPort {
  private readonly broadcasts: RecorderBroadcasts;

  constructor(private readonly bridge: WindowBridge) {
    this.broadcasts = new RecorderBroadcasts(bridge.transport);
  }

  private async call<T>(event: string, payload?: unknown): Promise<T> {
    return unwrapEnvelope<T>(await this.bridge.request(MAIN_WINDOW_LABEL, event, payload));
  }

  checkMicrophoneHardware() {
    return this.call<boolean>(RecorderRequest.CHECK_MICROPHONE_HARDWARE);
  }
  checkMicrophonePermission() {
    return this.call<boolean>(RecorderRequest.CHECK_MICROPHONE_PERMISSION);
  }
  getSessionSnapshot() {
    return this.call<SessionSnapshot>(RecorderRequest.GET_SESSION_SNAPSHOT);
  }
  getRealtimeSnapshot() {
    return this.call<RealtimeSnapshot>(RecorderRequest.GET_REALTIME_SNAPSHOT);
  }
  async getLastSessionRealtimeSummary() {
    return (await this.call<RealtimeSummary | null>(RecorderRequest.GET_LAST_SESSION_REALTIME_SUMMARY)) ?? undefined;
  }
  start(request: StartRequest) {
    return this.call<StartAnswer>(RecorderRequest.START, request);
  }
  setAudioSourceMode(request: ModeRequest) {
    return this.call<{ audioSourceMode: AudioSourceMode }>(RecorderRequest.SET_AUDIO_SOURCE_MODE, request);
  }
  async updateRealtimeLanguage(request: { language: string }) {
    await this.call<null>(RecorderRequest.UPDATE_REALTIME_LANGUAGE, request);
  }
  async pause() {
    await this.call<null>(RecorderRequest.PAUSE);
  }
  async resume() {
    await this.call<null>(RecorderRequest.RESUME);
  }
  async cancel() {
    await this.call<null>(RecorderRequest.CANCEL);
  }
  complete() {
    return this.call<number>(RecorderRequest.COMPLETE, {});
  }
  completeMeetingRecording() {
    return this.call<number>(RecorderRequest.COMPLETE_MEETING_RECORDING);
  }
  listenAudioData(handler: (payload: AudioDataPayload) => void) {
    return microphoneCaptureAdapter.listenAudioData(handler);
  }
  listenSessionStatusChanged(handler: (status: SessionStatus) => void) {
    return this.broadcasts.listen(RecorderBroadcast.SESSION_STATUS_CHANGED, (p) => handler(p.status));
  }
  listenRealtimeSnapshotChanged(handler: (snapshot: RealtimeSnapshot) => void) {
    return this.broadcasts.listen(RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED, (p) => handler(p.snapshot));
  }
}
