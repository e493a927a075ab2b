// The recorder panel's rules in "main-page": the Record button, the panel's
// controls and settings sheet, the store transitions they make, and the
// home page's background listeners (status mirror, recording time,
// microphone checks and loss prompts, the global recording shortcut).
//
// Guaranteed: every store step a control makes is an event of the
// "recorder" slice; a failed step keeps its error in sessionError and is
// passed to the caller; events of a meeting-monitor session are left to
// the meeting bar.
// Thread rule: a page has one thread.
import type { Dispatch } from '@reduxjs/toolkit';
import type { FileCommandPort } from '../../files';
import {
  errorText,
  listenRecordingShortcutTriggered,
  logInfo,
  logWarn,
  openMeetingMonitorPermissionSettings,
  RecorderBroadcast,
  registerRecordingShortcut,
} from '../../native';
import { readRecordingShortcut, type TranscriptionSettings } from '../../settings';
import { defaultTaskParams, languageOptions, type LanguageOption, type TranscriptionCommandPort } from '../../transcription';
import type { RecorderBroadcasts } from '../broadcast';
import { productName, type RecorderTextKey } from '../locale-text';
import type { RecorderPort, SessionStatus } from '../recorder-port';
import { usesMicrophone, usesSystemAudio, type AudioSourceMode } from '../types';
import { isRecordingStatus, recorderActions as a, type PanelSessionStatus, type RecorderState } from './recorder-slice';

export const TIMER_TICK_MS = 250;

/** The notices and questions the panel raises; the page shows them. */
export interface PanelUi {
  info(text: string, okText: string): void;
  warning(text: string): void;
  success(text: string): void;
  error(text: string): void;
  confirm(question: { title: string; content: string; okText: string; cancelText: string }): Promise<boolean>;
}

export interface PanelControllerDeps {
  dispatch: Dispatch;
  state(): RecorderState;
  port: RecorderPort;
  broadcasts: RecorderBroadcasts;
  fileCommandPort(): FileCommandPort | undefined;
  transcriptionPort(): TranscriptionCommandPort | undefined;
  transcriptionSettings(): TranscriptionSettings;
  languageSetting(): string;
  effectiveInterfaceLanguage(): string;
  text(key: RecorderTextKey, values?: Record<string, string>): string;
  monotonicMs?(): number;
}

export const SWITCH_TEXT: Record<AudioSourceMode, RecorderTextKey> = {
  microphone: 'switchedToMicrophone',
  system: 'switchedToSystem',
  microphoneAndSystem: 'switchedToMicrophoneAndSystem',
};

export interface SheetChoice {
  systemAudio: boolean;
  microphoneToo: boolean;
  language: string;
}

export const targetModeOf = (choice: Pick<SheetChoice, 'systemAudio' | 'microphoneToo'>): AudioSourceMode =>
  choice.systemAudio ? (choice.microphoneToo ? 'microphoneAndSystem' : 'system') : 'microphone';

export class RecorderPanelController {
  private ui: PanelUi | undefined;
  private elapsedMs = 0;
  private lastTickMs: number | undefined;

  constructor(private readonly deps: PanelControllerDeps) {}

  private now(): number {
    return this.deps.monotonicMs ? this.deps.monotonicMs() : performance.now();
  }

  private get status(): PanelSessionStatus {
    return this.deps.state().sessionStatus;
  }

  private fail(e: unknown): never {
    this.deps.dispatch(a.recorderStepFailed(errorText(e)));
    throw e;
  }

  private mirrorStatus(status: SessionStatus): void {
    this.deps.dispatch(a.sessionStatusMirrored(status));
  }

  // ----- the Record button and the recording shortcut

  async pressRecordButton(): Promise<void> {
    try {
      const snapshot = await this.deps.port.getSessionSnapshot();
      this.deps.dispatch(a.audioSourceModeChanged(snapshot.audioSourceMode));
      this.mirrorStatus(snapshot.status);
    } catch (e) {
      logWarn('[recorder] session snapshot failed: ' + errorText(e));
    }
    this.deps.dispatch(a.panelOpened());
    if (isRecordingStatus(this.status)) return;
    this.deps.dispatch(a.audioSourceModeChanged('microphone'));
    await this.startRecording('microphone').catch((e) => logWarn('Recording start failed: ' + errorText(e)));
  }

  private async shortcutPressed(): Promise<void> {
    this.deps.dispatch(a.panelOpened());
    if (isRecordingStatus(this.status)) return;
    this.deps.dispatch(a.audioSourceModeChanged('microphone'));
    await this.startRecording('microphone').catch((e) => logWarn('Recording shortcut start failed: ' + errorText(e)));
  }

  closePanel(): void {
    this.deps.dispatch(a.panelClosed());
  }

  // ----- the controls

  async startRecording(mode: AudioSourceMode): Promise<void> {
    this.deps.dispatch(a.recordingStartRequested());
    try {
      const answer = await this.deps.port.start({ audioSourceMode: mode });
      const snapshot = await this.deps.port.getSessionSnapshot();
      if (snapshot.status === 'idle') return this.mirrorStatus(snapshot.status);
      this.deps.dispatch(a.recordingStarted(answer.audioSourceMode));
    } catch (e) {
      this.deps.dispatch(a.sessionStatusMirrored('error'));
      this.fail(e);
    }
  }

  /** The large round button: start, pause or resume. */
  async pressMainButton(): Promise<void> {
    const status = this.status;
    try {
      if (status === 'recording') {
        await this.deps.port.pause();
        this.deps.dispatch(a.recordingPaused());
      } else if (status === 'paused') {
        await this.deps.port.resume();
        this.deps.dispatch(a.recordingResumed());
      } else {
        await this.startRecording(this.deps.state().audioSourceMode);
      }
    } catch (e) {
      const text = errorText(e) || this.deps.text('recorderMicrophoneUnavailable');
      this.deps.dispatch(a.recorderStepFailed(text));
      this.ui?.error(text);
    }
  }

  async cancel(): Promise<void> {
    this.deps.dispatch(a.cancelRequested());
    try {
      await this.deps.port.cancel();
      this.deps.dispatch(a.lastSessionSummaryReceived(undefined));
      this.deps.dispatch(a.recordingCancelled());
    } catch (e) {
      this.deps.dispatch(a.recordingCancelled());
      this.fail(e);
    }
  }

  /** "Done": answers the new file's id once its automatic transcription
   *  was asked for. */
  async done(): Promise<number | undefined> {
    this.deps.dispatch(a.completeRequested());
    try {
      const fileId = await this.deps.port.complete({});
      this.deps.dispatch(a.recordingCompleted());
      await this.transcribeAfterRecording(fileId);
      return fileId;
    } catch (e) {
      this.deps.dispatch(a.recordingCompleted());
      this.deps.dispatch(a.recorderStepFailed(errorText(e)));
      logWarn('Recording file create failed: ' + errorText(e));
      this.ui?.error(errorText(e));
      return undefined;
    }
  }

  private async transcribeAfterRecording(fileId: number): Promise<void> {
    try {
      const meta = await this.deps.fileCommandPort()?.loadFileMeta(fileId);
      const settings = this.deps.transcriptionSettings();
      if (!meta || meta.originType !== 0 || !settings.autoTranscribeAfterRecordOrImport) {
        logInfo(`[recorder] auto transcription skipped fileId=${fileId} reason=${!meta ? 'fileMissing' : meta.originType !== 0 ? 'notRecording' : 'autoDisabled'}`);
        return;
      }
      const port = this.deps.transcriptionPort();
      if (!port) return;
      const capabilities = await port.listCapabilities({ effectiveInterfaceLanguage: this.deps.effectiveInterfaceLanguage() }).catch(() => undefined);
      const params = defaultTaskParams(settings, this.deps.languageSetting(), capabilities?.local.models ?? []);
      if (params.mode === 'local' && !params.model) {
        logInfo(`[recorder] auto transcription skipped fileId=${fileId} reason=localModelMissing`);
        return;
      }
      const reply = await port.createFromRecording({
        fileId,
        triggerSource: 'recordingCompleted',
        audioDurationMinutes: Math.max(0, meta.duration / 60),
        params,
      });
      logInfo(`[recorder] auto transcription created fileId=${fileId} reply=${JSON.stringify(reply)}`);
    } catch (e) {
      logWarn(`[recorder] auto transcription failed fileId=${fileId} message=${errorText(e)}`);
    }
  }

  // ----- the audio source

  /** Hardware, then permission; false when either fails. */
  async microphoneAvailable(): Promise<boolean> {
    try {
      return (await this.deps.port.checkMicrophoneHardware()) && (await this.deps.port.checkMicrophonePermission());
    } catch {
      return false;
    }
  }

  /** The panel's source switch. Answers whether the mode changed. */
  async switchSource(mode: AudioSourceMode): Promise<boolean> {
    const current = this.deps.state().audioSourceMode;
    if (mode === current) return false;
    if (mode === 'microphoneAndSystem' && !(await this.microphoneAvailable())) {
      this.ui?.warning(this.deps.text('recorderMicrophoneUnavailable'));
      return false;
    }
    try {
      let result = mode;
      if (isRecordingStatus(this.status)) result = (await this.deps.port.setAudioSourceMode({ audioSourceMode: mode })).audioSourceMode;
      this.deps.dispatch(a.audioSourceModeChanged(result));
      this.ui?.success(this.deps.text(SWITCH_TEXT[result]));
      return true;
    } catch (e) {
      this.ui?.error(errorText(e));
      return false;
    }
  }

  /** The settings sheet's Confirm. Answers whether the sheet may close. */
  async applySheet(choice: SheetChoice): Promise<boolean> {
    const current = this.deps.state().audioSourceMode;
    const target = targetModeOf(choice);
    if (current === 'microphone' && usesSystemAudio(target)) {
      const confirmed = await this.confirmAppAudio();
      if (!confirmed) return false;
    }
    if (usesMicrophone(target) && !(await this.microphoneAvailable())) {
      this.ui?.warning(this.deps.text('recorderMicrophoneUnavailable'));
      return false;
    }
    try {
      let result = target;
      if (isRecordingStatus(this.status)) {
        if (target !== current) result = (await this.deps.port.setAudioSourceMode({ audioSourceMode: target })).audioSourceMode;
        await this.deps.port.updateRealtimeLanguage({ language: choice.language }).catch(() => {});
      } else if (usesSystemAudio(target)) {
        await this.startRecording(target);
        result = this.deps.state().audioSourceMode;
        await this.deps.port.updateRealtimeLanguage({ language: choice.language }).catch(() => {});
      }
      this.deps.dispatch(a.audioSourceModeChanged(result));
      if (result !== current) this.ui?.success(this.deps.text(SWITCH_TEXT[result]));
      return true;
    } catch (e) {
      this.ui?.error(errorText(e));
      return false;
    }
  }

  /** The app-audio consent question before system audio is recorded. */
  confirmAppAudio(): Promise<boolean> {
    const t = this.deps.text;
    return this.ui
      ? this.ui.confirm({
          title: t('appAudioConfirmTitle'),
          content: t('appAudioConfirmDesc', { appName: productName(this.deps.effectiveInterfaceLanguage()) }),
          okText: t('appAudioConfirmStart'),
          cancelText: t('recorderCancel'),
        })
      : Promise.resolve(false);
  }

  /** "Capture App Audio" of the Add menu. */
  async captureAppAudio(): Promise<void> {
    if (isRecordingStatus(this.status)) {
      this.deps.dispatch(a.panelOpened());
      return;
    }
    if (!(await this.confirmAppAudio())) {
      this.deps.dispatch(a.panelClosed());
      this.deps.dispatch(a.audioSourceModeChanged('microphone'));
      return;
    }
    this.deps.dispatch(a.audioSourceModeChanged('system'));
    this.deps.dispatch(a.panelOpened());
    await this.startRecording('system').catch((e) => logWarn('Screen recording start failed: ' + errorText(e)));
  }

  /** "Go to Settings" under a microphone error: the system's sound settings. */
  openMicrophoneSettings(): void {
    openMeetingMonitorPermissionSettings('microphone').catch((e) => logWarn('[recorder] open microphone settings failed: ' + errorText(e)));
  }

  /** What the settings sheet shows when it opens. */
  sheetDefaults(): SheetChoice {
    const state = this.deps.state();
    const mode = state.audioSourceMode;
    const language =
      isRecordingStatus(state.sessionStatus) && state.realtimeSnapshot
        ? state.realtimeSnapshot.language
        : (defaultTaskParams(this.deps.transcriptionSettings(), this.deps.languageSetting(), []).language ?? 'zh');
    return { systemAudio: usesSystemAudio(mode), microphoneToo: mode === 'microphoneAndSystem', language };
  }

  languageChoices(): LanguageOption[] {
    return languageOptions(this.deps.effectiveInterfaceLanguage());
  }

  /** A change of the sheet's switches, or nothing when it is refused. */
  async sheetSwitch(choice: SheetChoice, change: { systemAudio?: boolean; microphoneToo?: boolean }): Promise<SheetChoice | undefined> {
    const state = this.deps.state();
    if (change.systemAudio === false) {
      if (isRecordingStatus(state.sessionStatus) && usesSystemAudio(state.audioSourceMode) && !(await this.microphoneAvailable())) {
        this.ui?.warning(this.deps.text('recorderMicrophoneUnavailable'));
        return undefined;
      }
      return { ...choice, systemAudio: false, microphoneToo: false };
    }
    if (change.microphoneToo === true && !(await this.microphoneAvailable())) {
      this.ui?.warning(this.deps.text('recorderMicrophoneUnavailable'));
      return undefined;
    }
    return { ...choice, ...change };
  }

  // ----- the background listeners of the home page

  /** Starts them; answers the function that stops them all. */
  mount(ui: PanelUi): () => void {
    this.ui = ui;
    const stops: Array<() => void> = [];
    let stopped = false;
    const keep = (p: Promise<() => void>) =>
      p.then(
        (stop) => (stopped ? stop() : stops.push(stop)),
        (e) => logWarn('[recorder] panel listener failed: ' + errorText(e)),
      );
    void this.mirrorOnce();
    const b = this.deps.broadcasts;
    const mine = (source: string) => source !== 'meetingMonitor';
    keep(b.listen(RecorderBroadcast.SESSION_STATUS_CHANGED, (p) => mine(p.source) && this.mirrorStatus(p.status)));
    keep(b.listen(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED, (p) => mine(p.source) && void this.deps.dispatch(a.audioSourceModeChanged(p.audioSourceMode))));
    keep(b.listen(RecorderBroadcast.REALTIME_SNAPSHOT_CHANGED, (p) => mine(p.source) && void this.deps.dispatch(a.realtimeSnapshotReceived(p.snapshot))));
    keep(b.listen(RecorderBroadcast.LAST_SESSION_REALTIME_SUMMARY, (p) => mine(p.source) && void this.deps.dispatch(a.lastSessionSummaryReceived(p.summary))));
    keep(b.listen(RecorderBroadcast.MICROPHONE_DEVICE_EVENT, (p) => mine(p.source) && void this.microphoneEvent(p.kind, p.restoreAudioSourceMode)));
    keep(listenRecordingShortcutTriggered(() => void this.shortcutPressed()));
    const stored = readRecordingShortcut();
    if (stored) registerRecordingShortcut(stored).catch((e) => logWarn('Recording shortcut restore failed: ' + errorText(e)));
    const timer = setInterval(() => this.tick(), TIMER_TICK_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
      for (const stop of stops.splice(0)) stop();
      if (this.ui === ui) this.ui = undefined;
    };
  }

  private async mirrorOnce(): Promise<void> {
    try {
      const [session, realtime] = await Promise.all([this.deps.port.getSessionSnapshot(), this.deps.port.getRealtimeSnapshot()]);
      this.deps.dispatch(a.audioSourceModeChanged(session.audioSourceMode));
      this.mirrorStatus(session.status);
      this.deps.dispatch(a.realtimeSnapshotReceived(realtime));
    } catch (e) {
      logWarn('[recorder] mirror recorder state failed: ' + errorText(e));
    }
  }

  /** The recording time: the monotonic clock while recording, frozen while
   *  paused, 0 once the session ends. */
  tick(): void {
    const now = this.now();
    const status = this.status;
    if (status === 'recording' && this.lastTickMs !== undefined) this.elapsedMs += now - this.lastTickMs;
    this.lastTickMs = status === 'recording' ? now : undefined;
    if (!isRecordingStatus(status) && status !== 'completing') this.elapsedMs = 0;
    const seconds = Math.floor(this.elapsedMs / 1000);
    if (seconds !== this.deps.state().recordingTime) this.deps.dispatch(a.recordingTimeTicked(seconds));
  }

  /** While the panel is open during a recording. */
  async checkMicrophoneAccess(): Promise<void> {
    const mode = this.deps.state().audioSourceMode;
    if (!usesMicrophone(mode)) {
      this.deps.dispatch(a.microphoneChecked({ access: true }));
      return;
    }
    this.deps.dispatch(a.microphoneCheckStarted());
    let hardware = false;
    try {
      hardware = await this.deps.port.checkMicrophoneHardware();
    } catch {
      hardware = false;
    }
    if (!hardware) {
      this.deps.dispatch(a.microphoneChecked({ access: false, error: this.deps.text('recorderMicrophoneDeviceMissing') }));
      return;
    }
    let permission = false;
    try {
      permission = await this.deps.port.checkMicrophonePermission();
    } catch {
      permission = false;
    }
    this.deps.dispatch(a.microphoneChecked({ access: permission }));
  }

  private async microphoneEvent(kind: 'disconnected' | 'reconnected', restore: AudioSourceMode | undefined): Promise<void> {
    const t = this.deps.text;
    if (kind === 'disconnected') {
      if (restore === 'microphone') this.ui?.info(t('recorderMicrophoneDisconnectedPaused'), t('recorderMicrophoneDisconnectedAck'));
      else this.ui?.warning(t('recorderMicrophoneDisconnectedSystemOnly'));
      return;
    }
    if (!restore || !this.ui) return;
    const restoreIt = await this.ui.confirm({
      title: t('recorderMicrophoneReconnectedTitle'),
      content: t('recorderMicrophoneReconnectedDesc'),
      okText: t('recorderRestoreMicrophone'),
      cancelText: t('recorderContinueCurrentMode'),
    });
    if (!restoreIt) return;
    try {
      const current = this.deps.state().audioSourceMode;
      const answer = await this.deps.port.setAudioSourceMode({ audioSourceMode: restore, forceRestart: restore === current });
      this.deps.dispatch(a.audioSourceModeChanged(answer.audioSourceMode));
      if (this.status === 'paused') {
        await this.deps.port.resume();
        this.deps.dispatch(a.recordingResumed());
      }
    } catch (e) {
      this.ui?.error(errorText(e));
    }
  }
}

