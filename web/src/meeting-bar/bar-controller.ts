// The meeting recorder bar's page: which view it shows, the recording's
// status and time, and the user's actions run as recorder requests to the
// main window. Window-state messages set the view; the recorder's broadcast
// events of the meeting session keep the status, the source and the
// microphone prompts.
//
// Guaranteed: a message no newer than the one applied is dropped, whatever
// the order of arrival (so a sender's repeated delivery changes nothing); a recorder status "idle" of the meeting session
// closes the bar; the bar never ends a recording that is not a meeting's.
// Thread rule: a page has one thread.
import { requiredMeetingPermissions, type RequiredPermission } from '../meeting-reminder';
import { errorText, RecorderBroadcast, setWindowPosition, setWindowSize, type Monitor, type WindowTransport } from '../native';
import { RecorderBroadcasts, type AudioSourceMode, type RecorderPort, type SessionStatus } from '../recorder';
import { BAR_WIDTH, barPlacement, VIEW_HEIGHTS, type BarMessenger, type BarView, type MeetingSession, type WindowStateMessage } from './bar-window';

export const PROMPT_SECONDS = 10;
const MEETING = 'meetingMonitor';

export type BarText =
  | 'meetingMonitorPermissionRequired'
  | 'recorderMicrophoneUnavailable'
  | 'recorderMicrophoneDisconnectedPaused'
  | 'recorderMicrophoneDisconnectedAck'
  | 'recorderMicrophoneDisconnectedSystemOnly'
  | 'recorderMicrophoneReconnectedTitle'
  | 'recorderMicrophoneReconnectedDesc'
  | 'recorderRestoreMicrophone'
  | 'recorderContinueCurrentMode';

export interface BarUi {
  warning(text: string): void;
  info(text: string, okText: string): void;
  confirm(question: { title: string; content: string; okText: string; cancelText: string }): Promise<boolean>;
}

export interface BarState {
  view: BarView;
  session?: MeetingSession;
  error?: string;
  status: Exclude<SessionStatus, 'idle'> | 'idle';
  seconds: number;
  promptSecondsLeft: number;
  audioSourceMode: AudioSourceMode;
  microphoneAvailable?: boolean;
}

export interface BarControllerDeps {
  recorder: RecorderPort;
  transport: WindowTransport;
  messenger: BarMessenger;
  text(key: BarText): string;
  requiredPermissions?(): Promise<RequiredPermission[]>;
  monitor(): Promise<Monitor | null | undefined>;
  resize?(width: number, height: number): Promise<unknown>;
  move?(x: number, y: number): Promise<unknown>;
  openSettings(route: string): Promise<unknown>;
  setInterval?(fn: () => void, ms: number): unknown;
}

export class MeetingBarController {
  private message: WindowStateMessage = { view: 'prompt', updatedAt: 0 };
  // The bar's own showing of a status after an action, and its stamp.
  private localStatus: { status: BarState['status']; at: number } | undefined;
  private eventStatus: { status: SessionStatus; at: number } | undefined;
  private seconds = 0;
  private promptLeft = PROMPT_SECONDS;
  private mode: AudioSourceMode = 'microphoneAndSystem';
  private microphone: boolean | undefined;
  private returnView: BarView | undefined;
  private wasRecordingAtStop = false;
  private pausing: Promise<void> | undefined;
  private handledEnding = 0;
  private readonly listeners = new Set<() => void>();
  private snapshotValue: BarState;
  private ui: BarUi | undefined;
  private lastView: BarView | undefined;

  constructor(private readonly deps: BarControllerDeps) {
    this.snapshotValue = this.compute();
  }

  // ----- the page's view of it (useSyncExternalStore)

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
  getSnapshot = (): BarState => this.snapshotValue;

  private now(): number {
    return Date.now();
  }

  private status(): BarState['status'] {
    const candidates: Array<{ status: BarState['status']; at: number }> = [];
    if (this.message.status) candidates.push({ status: this.message.status, at: this.message.updatedAt });
    if (this.localStatus) candidates.push(this.localStatus);
    if (this.eventStatus) candidates.push(this.eventStatus);
    if (candidates.length === 0) return 'idle';
    // The newest wins; a message wins a tie.
    return candidates.reduce((best, c) => (c.at > best.at ? c : best)).status;
  }

  private compute(): BarState {
    return {
      view: this.message.view,
      ...(this.message.session ? { session: this.message.session } : {}),
      ...(this.message.error !== undefined ? { error: this.message.error } : {}),
      status: this.status(),
      seconds: this.seconds,
      promptSecondsLeft: this.promptLeft,
      audioSourceMode: this.mode,
      ...(this.microphone !== undefined ? { microphoneAvailable: this.microphone } : {}),
    };
  }

  private changed(): void {
    this.snapshotValue = this.compute();
    if (this.snapshotValue.view !== this.lastView) {
      this.lastView = this.snapshotValue.view;
      void this.placeWindow(this.snapshotValue.view);
    }
    for (const l of [...this.listeners]) l();
  }

  private async placeWindow(view: BarView): Promise<void> {
    try {
      await (this.deps.resize ?? setWindowSize)(BAR_WIDTH, VIEW_HEIGHTS[view]);
      const place = barPlacement(await this.deps.monitor());
      if (place) await (this.deps.move ?? setWindowPosition)(place.x / place.scale, place.y / place.scale);
    } catch {
      // A window that cannot move stays where it is.
    }
  }

  private showStatus(status: BarState['status']): void {
    this.localStatus = { status, at: Math.max(this.now(), this.message.updatedAt, this.eventStatus?.at ?? 0) };
    this.changed();
  }

  private showView(view: BarView, patch: Partial<WindowStateMessage> = {}): void {
    this.message = { ...this.message, view, ...patch };
    if (view === 'prompt' || view === 'compliance') this.seconds = 0;
    if (view === 'prompt') this.promptLeft = PROMPT_SECONDS;
    this.changed();
  }

  // ----- start

  /** Listens to its messages and the recorder; answers the stop function. */
  async mount(ui: BarUi): Promise<() => void> {
    this.ui = ui;
    const b = new RecorderBroadcasts(this.deps.transport);
    const stops = await Promise.all([
      this.deps.transport.listen<WindowStateMessage>(RecorderBroadcast.MEETING_RECORDER_WINDOW_STATE, (m) => this.receive(m)),
      b.listen(RecorderBroadcast.SESSION_STATUS_CHANGED, (p) => {
        if (p.source !== MEETING) return;
        this.eventStatus = { status: p.status, at: p.occurredAt };
        if (p.status === 'idle') void this.deps.messenger.close();
        this.changed();
      }),
      b.listen(RecorderBroadcast.AUDIO_SOURCE_MODE_CHANGED, (p) => {
        if (p.source !== MEETING) return;
        this.mode = p.audioSourceMode;
        this.changed();
      }),
      b.listen(RecorderBroadcast.MICROPHONE_DEVICE_EVENT, (p) => {
        if (p.source === MEETING) void this.microphoneEvent(p.kind, p.restoreAudioSourceMode);
      }),
    ]);
    const every = this.deps.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
    const timer = every(() => this.tick(), 1000);
    void this.placeWindow(this.message.view);
    this.lastView = this.message.view;
    return () => {
      clearInterval(timer as ReturnType<typeof setInterval>);
      for (const stop of stops) stop();
    };
  }

  /** A window-state message from any window. */
  receive(message: WindowStateMessage): void {
    // A sender delivers each message again a few times in case the bar was not
    // yet listening: a copy of the message already applied must not undo a view
    // the bar has shown since (Stop's ending view over the collapsed message).
    if (!message || typeof message.updatedAt !== 'number' || message.updatedAt <= this.message.updatedAt) return;
    const ending = message.view === 'ending' && message.updatedAt !== this.handledEnding;
    const before = this.message.view;
    this.message = message;
    if (message.view === 'prompt' || message.view === 'compliance') this.seconds = 0;
    if (message.view === 'prompt' && before !== 'prompt') this.promptLeft = PROMPT_SECONDS;
    this.changed();
    // The meeting application stopped: pause once per such message.
    if (ending && this.status() === 'recording') {
      this.handledEnding = message.updatedAt;
      if (before !== 'ending') this.returnView = before;
      this.wasRecordingAtStop = true;
      void this.pauseForEnding();
    }
  }

  private tick(): void {
    const state = this.snapshotValue;
    if (state.view === 'prompt') {
      this.promptLeft = Math.max(0, this.promptLeft - 1);
      if (this.promptLeft === 0) void this.deps.messenger.close();
      this.changed();
      return;
    }
    if ((state.view === 'collapsed' || state.view === 'expanded') && state.status === 'recording') {
      this.seconds += 1;
      this.changed();
    }
  }

  // ----- the views' actions

  ignore(): Promise<void> {
    return this.deps.messenger.close();
  }

  record(): void {
    void this.deps.messenger.showCompliance(this.message.session);
    this.showView('compliance');
  }

  async start(): Promise<void> {
    const session = this.message.session;
    try {
      const required = await (this.deps.requiredPermissions ?? requiredMeetingPermissions)();
      if (required.some((p) => !p.satisfied)) throw new Error(this.deps.text('meetingMonitorPermissionRequired'));
      const answer = await this.deps.recorder.start({ audioSourceMode: 'microphoneAndSystem', source: MEETING });
      this.mode = answer.audioSourceMode;
      await this.refreshMicrophone();
      const sent = await this.deps.messenger.showCollapsed(session, 'recording');
      this.message = { ...sent };
      this.localStatus = { status: 'recording', at: sent.updatedAt };
      this.changed();
    } catch (e) {
      const error = errorText(e);
      void this.deps.messenger.showFailed(session, error);
      this.showView('failed', { error });
    }
  }

  expand(): void {
    this.showView('expanded');
  }
  collapse(): void {
    this.showView('collapsed');
  }
  /** The expanded view's close: the bar goes, the recording goes on. */
  closeBar(): Promise<void> {
    return this.deps.messenger.close();
  }

  async pauseOrResume(): Promise<void> {
    try {
      if (this.status() === 'paused') {
        await this.deps.recorder.resume();
        this.showStatus('recording');
      } else {
        await this.deps.recorder.pause();
        this.showStatus('paused');
      }
    } catch (e) {
      this.ui?.warning(errorText(e) || this.deps.text('recorderMicrophoneUnavailable'));
    }
  }

  private pauseForEnding(): Promise<void> {
    if (this.pausing) return this.pausing;
    if (this.status() !== 'recording') return Promise.resolve();
    this.pausing = this.deps.recorder
      .pause()
      .then(
        () => this.showStatus('paused'),
        (e) => this.ui?.warning(errorText(e)),
      )
      .finally(() => {
        this.pausing = undefined;
      });
    return this.pausing;
  }

  async stop(): Promise<void> {
    this.returnView = this.message.view;
    this.wasRecordingAtStop = this.status() === 'recording';
    await this.pauseForEnding();
    this.showView('ending');
  }

  async end(): Promise<void> {
    try {
      await this.deps.recorder.completeMeetingRecording();
      await this.deps.messenger.close();
    } catch (e) {
      this.showView('failed', { error: errorText(e) });
    }
  }

  private async sessionStatusNow(): Promise<SessionStatus | undefined> {
    try {
      return (await this.deps.recorder.getSessionSnapshot()).status;
    } catch {
      return undefined;
    }
  }

  async continueRecording(): Promise<void> {
    try {
      await this.pausing;
      if ((await this.sessionStatusNow()) !== 'recording') await this.deps.recorder.resume();
      this.localStatus = { status: 'recording', at: this.now() };
      this.showView(this.returnView ?? 'collapsed');
    } catch (e) {
      this.ui?.warning(errorText(e));
    }
  }

  async closeEnding(): Promise<void> {
    await this.pausing;
    const wasRecording = this.wasRecordingAtStop;
    this.wasRecordingAtStop = false;
    try {
      if (wasRecording && (await this.sessionStatusNow()) !== 'recording') await this.deps.recorder.resume();
    } catch (e) {
      this.ui?.warning(errorText(e));
    }
    if (wasRecording) this.localStatus = { status: 'recording', at: this.now() };
    this.showView(this.returnView ?? 'collapsed');
  }

  /** Cancels only a meeting's session, then closes the bar. */
  async cancelAndClose(): Promise<void> {
    let snapshot;
    try {
      snapshot = await this.deps.recorder.getSessionSnapshot();
    } catch {
      snapshot = undefined;
    }
    if (snapshot && snapshot.status !== 'idle' && snapshot.source === MEETING) await this.deps.recorder.cancel().catch(() => {});
    await this.deps.messenger.close();
  }

  openSettings(): void {
    void this.deps.openSettings('/setting/foundation');
  }

  // ----- the audio source

  async refreshMicrophone(): Promise<boolean> {
    let ok = false;
    try {
      ok = (await this.deps.recorder.checkMicrophoneHardware()) && (await this.deps.recorder.checkMicrophonePermission());
    } catch {
      ok = false;
    }
    this.microphone = ok;
    this.changed();
    return ok;
  }

  async chooseSource(mode: AudioSourceMode): Promise<void> {
    if (mode === this.mode) return;
    if (mode === 'microphoneAndSystem' && this.microphone === false) {
      this.ui?.warning(this.deps.text('recorderMicrophoneUnavailable'));
      return;
    }
    try {
      this.mode = (await this.deps.recorder.setAudioSourceMode({ audioSourceMode: mode })).audioSourceMode;
      this.changed();
    } catch (e) {
      this.ui?.warning(errorText(e));
    }
  }

  private async microphoneEvent(kind: 'disconnected' | 'reconnected', restore: AudioSourceMode | undefined): Promise<void> {
    const t = this.deps.text;
    if (kind === 'disconnected') {
      this.microphone = false;
      this.changed();
      if (restore === 'microphone') this.ui?.info(t('recorderMicrophoneDisconnectedPaused'), t('recorderMicrophoneDisconnectedAck'));
      else this.ui?.warning(t('recorderMicrophoneDisconnectedSystemOnly'));
      return;
    }
    if (!restore) return;
    await this.refreshMicrophone();
    const yes = await this.ui?.confirm({
      title: t('recorderMicrophoneReconnectedTitle'),
      content: t('recorderMicrophoneReconnectedDesc'),
      okText: t('recorderRestoreMicrophone'),
      cancelText: t('recorderContinueCurrentMode'),
    });
    if (!yes) return;
    try {
      this.mode = (await this.deps.recorder.setAudioSourceMode({ audioSourceMode: restore, forceRestart: restore === this.mode })).audioSourceMode;
      this.changed();
      if (this.status() === 'paused') {
        await this.deps.recorder.resume();
        this.showStatus('recording');
      }
    } catch (e) {
      this.ui?.warning(errorText(e));
    }
  }
}
