// RecorderService: the recorder port in "main-page". Around the session it
// checks the microphone before a start, falls back to system audio for a
// meeting without a microphone, watches the microphone while recording,
// and tells every window about the session through the broadcast events.
//
// Guaranteed: a start from one source never drops a session of another
// source that is running (the bar cannot end a manual recording); cancel
// and complete broadcast "idle" whether or not they failed; a recording
// that could not be stored is offered for another place before the
// session's data goes.
// Thread rule: a page has one thread.
import type { FileCommandPort } from '../../files';
import { errorText, logInfo, logWarn, RecorderBroadcast, type AudioDataPayload } from '../../native';
import type { ModeChangeReason, RecorderBroadcasts } from '../broadcast';
import type { RealtimeSnapshot, RealtimeSummary } from '../realtime/realtime-driver';
import type {
  ModeRequest,
  RecorderPort,
  SessionSnapshot,
  SessionSource,
  SessionStatus,
  StartAnswer,
  StartRequest,
} from '../recorder-port';
import { usesMicrophone, type AudioSourceMode } from '../types';
import { RecordingNotStoredError, type RecordingSession } from './recording-session';

export const MICROPHONE_WATCH_MS = 1000;

export type RecorderText =
  | 'recorderMicrophoneDeviceMissing'
  | 'speechErrorRecordingPermissionDenied'
  | 'recorderMicrophoneUnavailable'
  | 'recorderOtherSessionRunning'
  | 'recordingSavedElsewhere'
  | 'recordingNotStored';

export interface RecorderServiceDeps {
  session: RecordingSession;
  broadcasts: RecorderBroadcasts;
  microphone: {
    checkMicrophoneHardware(): Promise<boolean>;
    checkMicrophonePermission(): Promise<boolean>;
    listenAudioData(handler: (p: AudioDataPayload) => void): Promise<() => void>;
  };
  fileCommandPort(): FileCommandPort | undefined;
  /** Hands a finished meeting recording to its transcription and summary
   *  flow (the automation follows the event; nothing waits for it). */
  meetingRecordingCompleted(fileId: number): void;
  /** Linux takes the Windows side: fallbacks for meetings, the watch. */
  windowsBranch(): boolean;
  text(key: RecorderText, values?: Record<string, string>): string;
  /** Offers the user another place for a recording the library could not
   *  take; answers the absolute path chosen, or nothing. */
  choosePlaceFor(suggestedName: string): Promise<string | undefined>;
  now?(): number;
}

export class RecorderService implements RecorderPort {
  private activeSessionSource: SessionSource = 'manual';
  private sessionStatus: SessionStatus = 'idle';
  private watchTimer: ReturnType<typeof setInterval> | undefined;
  private lastHasMicrophoneHardware: boolean | undefined;
  private pendingRestoreAudioSourceMode: AudioSourceMode | undefined;
  private checkRunning = false;

  constructor(private readonly deps: RecorderServiceDeps) {
    deps.session.realtime.onSnapshot((snapshot) =>
      deps.broadcasts.emit(RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED, { occurredAt: this.now(), snapshot, source: this.activeSessionSource }),
    );
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private async passes(check: () => Promise<boolean>): Promise<boolean> {
    try {
      return (await check()) === true;
    } catch {
      return false;
    }
  }

  checkMicrophoneHardware(): Promise<boolean> {
    return this.deps.microphone.checkMicrophoneHardware();
  }
  checkMicrophonePermission(): Promise<boolean> {
    return this.deps.microphone.checkMicrophonePermission();
  }

  async getSessionSnapshot(): Promise<SessionSnapshot> {
    return { audioSourceMode: this.deps.session.audioSourceMode, source: this.activeSessionSource, status: this.sessionStatus };
  }
  async getRealtimeSnapshot(): Promise<RealtimeSnapshot> {
    return this.deps.session.getRealtimeSnapshot();
  }
  async getLastSessionRealtimeSummary(): Promise<RealtimeSummary | undefined> {
    return this.deps.session.getLastSessionRealtimeSummary();
  }

  private broadcastStatus(): void {
    this.deps.broadcasts.emit(RecorderBroadcast.SESSION_STATUS_CHANGED, {
      occurredAt: this.now(),
      source: this.activeSessionSource,
      status: this.sessionStatus,
    });
  }

  private broadcastMode(reason: ModeChangeReason): void {
    this.deps.broadcasts.emit(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED, {
      audioSourceMode: this.deps.session.audioSourceMode,
      occurredAt: this.now(),
      reason,
      source: this.activeSessionSource,
    });
  }

  private async resolveStart(request: StartRequest): Promise<StartAnswer> {
    const asked = request.audioSourceMode;
    if (!usesMicrophone(asked)) return { audioSourceMode: asked };
    const hardware = this.deps.microphone.checkMicrophoneHardware.bind(this.deps.microphone);
    const permission = this.deps.microphone.checkMicrophonePermission.bind(this.deps.microphone);
    const meeting = request.source === 'meetingMonitor';
    if (!this.deps.windowsBranch()) {
      if (!(await this.passes(hardware))) throw new Error(this.deps.text('recorderMicrophoneDeviceMissing'));
      // The page's own access probe: on this platform the native
      // permission query serves for it.
      if (!(await this.passes(permission))) throw new Error(this.deps.text('speechErrorRecordingPermissionDenied'));
      if (!(await this.passes(permission))) throw new Error(this.deps.text('recorderMicrophoneUnavailable'));
      return { audioSourceMode: asked };
    }
    if (!(await this.passes(hardware))) {
      if (meeting) return { audioSourceMode: 'system', microphoneFallback: true, fallbackReason: 'microphoneDeviceMissing' };
      throw new Error(this.deps.text('recorderMicrophoneDeviceMissing'));
    }
    if (!(await this.passes(permission))) {
      if (!meeting) throw new Error(this.deps.text('speechErrorRecordingPermissionDenied'));
      if ((await this.passes(permission)) && (await this.passes(permission))) return { audioSourceMode: asked };
      return { audioSourceMode: 'system', microphoneFallback: true, fallbackReason: 'microphonePermissionDenied' };
    }
    return { audioSourceMode: asked };
  }

  async start(request: StartRequest): Promise<StartAnswer> {
    const source = request?.source ?? 'manual';
    if (this.sessionStatus !== 'idle' && source !== this.activeSessionSource) {
      logWarn(`[recorder] start refused source=${source} runningSource=${this.activeSessionSource} status=${this.sessionStatus}`);
      throw new Error(this.deps.text('recorderOtherSessionRunning'));
    }
    const answer = await this.resolveStart(request);
    try {
      await this.deps.session.start(answer.audioSourceMode);
    } catch (e) {
      if (answer.audioSourceMode === 'microphone') throw new Error(this.deps.text('recorderMicrophoneUnavailable'));
      throw e;
    }
    if (this.deps.session.isSessionActive) {
      this.activeSessionSource = source;
      await this.startWatch();
      this.broadcastMode(answer.microphoneFallback ? 'meetingFallback' : 'manual');
      this.sessionStatus = 'recording';
      this.broadcastStatus();
    }
    return answer;
  }

  async setAudioSourceMode(request: ModeRequest): Promise<{ audioSourceMode: AudioSourceMode }> {
    const mode = request.audioSourceMode;
    if (usesMicrophone(mode)) {
      const ok =
        (await this.passes(() => this.deps.microphone.checkMicrophoneHardware())) &&
        (await this.passes(() => this.deps.microphone.checkMicrophonePermission()));
      if (!ok) throw new Error(this.deps.text('recorderMicrophoneUnavailable'));
    }
    await this.deps.session.setAudioSourceMode(mode, request.forceRestart === true);
    this.pendingRestoreAudioSourceMode = undefined;
    this.broadcastMode('manual');
    return { audioSourceMode: this.deps.session.audioSourceMode };
  }

  async updateRealtimeLanguage(request: { language: string }): Promise<void> {
    await this.deps.session.updateRealtimeLanguage(String(request?.language ?? ''));
  }

  async pause(): Promise<void> {
    await this.deps.session.pause();
    this.sessionStatus = 'paused';
    this.broadcastStatus();
  }

  async resume(): Promise<void> {
    const mode = this.deps.session.audioSourceMode;
    if (this.pendingRestoreAudioSourceMode === mode && usesMicrophone(mode)) {
      // The microphone was unplugged and is back: restart its recorder.
      await this.setAudioSourceMode({ audioSourceMode: mode, forceRestart: true });
      await this.deps.session.resume();
      this.pendingRestoreAudioSourceMode = undefined;
      this.broadcastMode('microphoneRestored');
    } else {
      if (usesMicrophone(mode)) this.pendingRestoreAudioSourceMode = undefined;
      await this.deps.session.resume();
    }
    this.sessionStatus = 'recording';
    this.broadcastStatus();
  }

  private finishSession(): void {
    this.sessionStatus = 'idle';
    this.deps.broadcasts.emit(RecorderBroadcast.LAST_SESSION_REALTIME_SUMMARY, {
      occurredAt: this.now(),
      source: this.activeSessionSource,
      ...(this.deps.session.getLastSessionRealtimeSummary() ? { summary: this.deps.session.getLastSessionRealtimeSummary() } : {}),
    });
    this.broadcastStatus();
  }

  async cancel(): Promise<void> {
    this.stopWatch();
    try {
      await this.deps.session.cancel();
    } finally {
      this.finishSession();
    }
  }

  async complete(): Promise<number> {
    this.stopWatch();
    try {
      const port = this.deps.fileCommandPort();
      if (!port) throw new Error('The file library is not available');
      return await this.deps.session.complete(port);
    } catch (e) {
      if (e instanceof RecordingNotStoredError) throw new Error(await this.offerOtherPlace(e));
      throw e;
    } finally {
      this.finishSession();
    }
  }

  // The library could not take the file: the user may keep it elsewhere.
  private async offerOtherPlace(e: RecordingNotStoredError): Promise<string> {
    logWarn('[recorder] recording not stored in the library: ' + e.message);
    let path: string | undefined;
    try {
      path = await this.deps.choosePlaceFor(e.suggestedName);
    } catch (dialogError) {
      logWarn('[recorder] save dialog failed: ' + errorText(dialogError));
    }
    if (!path) return this.deps.text('recordingNotStored', { reason: e.message });
    try {
      await e.saveTo({ absolute: path });
      logInfo('[recorder] recording saved elsewhere path=' + path);
      return this.deps.text('recordingSavedElsewhere', { reason: e.message, path });
    } catch (saveError) {
      logWarn('[recorder] saving the recording elsewhere failed: ' + errorText(saveError));
      return this.deps.text('recordingNotStored', { reason: e.message + '; ' + errorText(saveError) });
    }
  }

  async completeMeetingRecording(): Promise<number> {
    const fileId = await this.complete();
    try {
      this.deps.meetingRecordingCompleted(fileId);
    } catch (e) {
      logWarn('[client-automation] meeting recording summary flow failed: ' + errorText(e));
    }
    return fileId;
  }

  listenAudioData(handler: (payload: AudioDataPayload) => void): Promise<() => void> {
    return this.deps.microphone.listenAudioData(handler);
  }
  listenSessionStatusChanged(handler: (status: SessionStatus) => void): Promise<() => void> {
    return this.deps.broadcasts.listen(RecorderBroadcast.SESSION_STATUS_CHANGED, (p) => handler(p.status));
  }
  listenRealtimeSnapshotChanged(handler: (snapshot: RealtimeSnapshot) => void): Promise<() => void> {
    return this.deps.broadcasts.listen(RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED, (p) => handler(p.snapshot));
  }

  // ----- the microphone watch

  private async startWatch(): Promise<void> {
    this.stopWatch();
    if (!this.deps.windowsBranch()) return;
    this.lastHasMicrophoneHardware = await this.passes(() => this.deps.microphone.checkMicrophoneHardware());
    this.watchTimer = setInterval(() => void this.watchTick(), MICROPHONE_WATCH_MS);
  }

  private stopWatch(): void {
    if (this.watchTimer !== undefined) clearInterval(this.watchTimer);
    this.watchTimer = undefined;
    this.lastHasMicrophoneHardware = undefined;
    this.pendingRestoreAudioSourceMode = undefined;
  }

  private async watchTick(): Promise<void> {
    if (this.checkRunning) return;
    this.checkRunning = true;
    try {
      const present = await this.passes(() => this.deps.microphone.checkMicrophoneHardware());
      if (this.watchTimer === undefined) return;
      const before = this.lastHasMicrophoneHardware;
      this.lastHasMicrophoneHardware = present;
      if (before !== present) logInfo(`[recorder] microphone watch present=${present} mode=${this.deps.session.audioSourceMode}`);
      if (before === true && !present) await this.microphoneUnplugged();
      else if (before === false && present && this.pendingRestoreAudioSourceMode) this.microphoneBack();
    } catch (e) {
      logWarn('[recorder] microphone watch failed: ' + errorText(e));
    } finally {
      this.checkRunning = false;
    }
  }

  private deviceEvent(kind: 'disconnected' | 'reconnected', audioSourceMode: AudioSourceMode): void {
    const restore = kind === 'reconnected' ? audioSourceMode : this.pendingRestoreAudioSourceMode;
    this.deps.broadcasts.emit(RecorderBroadcast.MICROPHONE_DEVICE_EVENT, {
      audioSourceMode,
      kind,
      occurredAt: this.now(),
      ...(restore ? { restoreAudioSourceMode: restore } : {}),
      source: this.activeSessionSource,
    });
  }

  private async microphoneUnplugged(): Promise<void> {
    const mode = this.deps.session.audioSourceMode;
    if (mode === 'microphone') {
      this.pendingRestoreAudioSourceMode = 'microphone';
      await this.deps.session.pause().catch((e) => logWarn('[recorder] pause after microphone loss failed: ' + errorText(e)));
      this.sessionStatus = 'paused';
      this.broadcastStatus();
      this.deviceEvent('disconnected', 'microphone');
    } else if (mode === 'microphoneAndSystem') {
      this.pendingRestoreAudioSourceMode = 'microphoneAndSystem';
      await this.deps.session.setAudioSourceMode('system');
      this.broadcastMode('microphoneDisconnected');
      this.deviceEvent('disconnected', 'system');
    }
  }

  private microphoneBack(): void {
    const pending = this.pendingRestoreAudioSourceMode!;
    if (pending !== this.deps.session.audioSourceMode) this.pendingRestoreAudioSourceMode = undefined;
    this.deviceEvent('reconnected', pending);
  }
}
