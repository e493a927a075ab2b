// RecordingSession: the one recording of "main-page". It drives the native
// recorders of the sources a mode names, keeps every captured buffer on the
// timeline (spilled to a part file as it becomes final), feeds the live
// transcription, and at the end stores the WAV file under "audio/" and
// creates its library record.
//
// Guaranteed: every start, cancel and complete takes a new epoch; work of
// an older epoch gives up at its fixed points, so a cancel or complete
// that arrives during a start wins, and a start that lost leaves no native
// recorder running. A failed start leaves no source running and the
// session reset. A recording whose file cannot be stored is kept
// (RecordingNotStoredError carries it) until it is saved elsewhere or
// dropped.
// Thread rule: a page has one thread; operations interleave at their waits.
import type { FileCommandPort, NewFileRecord } from '../../files';
import { errorText, logWarn, type AudioDataPayload, type CaptureAdapter } from '../../native';
import { RealtimeDriver, type RealtimeDriverDeps, type RealtimeSnapshot, type RealtimeSummary } from '../realtime/realtime-driver';
import type { FilePlace, RecordingFiles } from '../spill/recording-files';
import { AUDIO_FOLDER, RecordingSpill, SpillFailedError, type SpillOptions } from '../spill/recording-spill';
import { pageClock, RecordingTimeline, type TimelineClock } from '../timeline/recording-timeline';
import { sourcesOf, type AudioSourceMode, type RecordingSource } from '../types';

export interface AudioLocations {
  dataDir(): Promise<string>;
  assetUrl(absolutePath: string): string;
}

export interface RecordingSessionDeps {
  capture: Record<RecordingSource, CaptureAdapter>;
  files: RecordingFiles;
  locations: AudioLocations;
  realtime: Omit<RealtimeDriverDeps, 'mode' | 'audioDurationSeconds' | 'isActiveEpoch'>;
  /** The library title of a new recording, in the interface language. */
  title(): string;
  clock?: TimelineClock;
  newName?: () => string;
  spill?: SpillOptions;
}

/** The recording could not be stored in the library; it is kept until
 *  saveTo or drop. */
export class RecordingNotStoredError extends Error {
  constructor(
    message: string,
    private readonly spill: RecordingSpill,
    readonly suggestedName: string,
  ) {
    super(message);
    this.name = 'RecordingNotStoredError';
  }
  saveTo(place: FilePlace): Promise<number> {
    return this.spill.saveElsewhere(place);
  }
  drop(): Promise<void> {
    return this.spill.abandon();
  }
}

const FILE_ORIGIN_RECORDING = 0;
// The recorders' own text for "no recording in progress".
const NO_RECORDING = '没有正在进行的录音';

export class RecordingSession {
  private sessionEpoch = 0;
  private activeSessionEpoch: number | undefined;
  private activeAudioSourceMode: AudioSourceMode = 'microphone';
  private readonly activeSources = new Set<RecordingSource>();
  private readonly timeline: RecordingTimeline;
  private isSessionActiveValue = false;
  private requiresRenderedOutput = false;
  private stopListening: Array<() => void> = [];
  private spill: RecordingSpill | undefined;
  private name: string | undefined;
  private lastSummary: RealtimeSummary | undefined;
  // The start under way, settled either way. A start takes as long as its
  // recorders take to open; a switch asked meanwhile waits for it, or the
  // start would put its own mode back over the switch.
  private startUnderWay: Promise<void> | undefined;
  readonly realtime: RealtimeDriver;

  constructor(private readonly deps: RecordingSessionDeps) {
    this.timeline = new RecordingTimeline(deps.clock ?? pageClock);
    this.realtime = new RealtimeDriver({
      ...deps.realtime,
      mode: () => this.activeAudioSourceMode,
      audioDurationSeconds: () => this.timeline.getAudioDurationSeconds(),
      isActiveEpoch: (epoch) => this.activeSessionEpoch === epoch,
    });
  }

  get isSessionActive(): boolean {
    return this.isSessionActiveValue;
  }
  get audioSourceMode(): AudioSourceMode {
    return this.activeAudioSourceMode;
  }
  get sources(): ReadonlySet<RecordingSource> {
    return this.activeSources;
  }
  isPaused(): boolean {
    return this.timeline.isPaused();
  }
  getRealtimeSnapshot(): RealtimeSnapshot {
    return this.realtime.snapshot();
  }
  getLastSessionRealtimeSummary(): RealtimeSummary | undefined {
    return this.lastSummary;
  }
  /** The epoch of the session in progress, for work that must not outlive it. */
  get currentEpoch(): number | undefined {
    return this.activeSessionEpoch;
  }

  private newName(): string {
    return (this.deps.newName ?? (() => crypto.randomUUID()))().toLowerCase();
  }

  async start(mode: AudioSourceMode): Promise<void> {
    const running = this.startSession(mode);
    const settled = running.then(
      () => {},
      () => {},
    );
    this.startUnderWay = settled;
    try {
      await running;
    } finally {
      if (this.startUnderWay === settled) this.startUnderWay = undefined;
    }
  }

  private async startSession(mode: AudioSourceMode): Promise<void> {
    const epoch = ++this.sessionEpoch;
    this.activeSessionEpoch = epoch;
    const previous = this.spill;
    await this.cancelAllSources();
    await this.realtime.shutdown();
    await this.resetSession();
    await previous?.abandon();
    if (this.sessionEpoch !== epoch) return;
    this.activeSessionEpoch = epoch;
    const name = this.newName();
    const spill = await RecordingSpill.openOrHold(this.deps.files, name, this.deps.spill);
    if (this.sessionEpoch !== epoch) {
      await spill.abandon();
      return;
    }
    this.name = name;
    this.spill = spill;
    this.timeline.start(mode, (pcm) => spill.append(pcm));
    this.stopListening = await Promise.all([
      this.deps.capture.microphone.listenAudioData((p) => this.onAudio('microphone', p)),
      this.deps.capture.system.listenAudioData((p) => this.onAudio('system', p)),
    ]);
    this.requiresRenderedOutput = mode === 'microphoneAndSystem';
    this.lastSummary = undefined;
    this.realtime.prepareSession();
    try {
      await this.startSources(mode, { forceRestart: false, pauseAfterStart: false });
    } catch (e) {
      if (this.activeSessionEpoch !== epoch) return;
      await this.cancelAllSources();
      await this.realtime.shutdown();
      await this.resetSession();
      await spill.abandon();
      throw e;
    }
    if (this.activeSessionEpoch !== epoch) {
      if (this.activeSessionEpoch === undefined) await this.cancelAllSources();
      return;
    }
    this.activeAudioSourceMode = mode;
    this.isSessionActiveValue = true;
    void this.realtime.startWhereApplies(epoch);
  }

  private onAudio(source: RecordingSource, payload: AudioDataPayload): void {
    if (!this.activeSources.has(source)) return;
    this.timeline.append(source, payload);
    if (source === 'microphone') this.realtime.offer(payload);
  }

  private async startSources(mode: AudioSourceMode, options: { forceRestart: boolean; pauseAfterStart: boolean }): Promise<void> {
    for (const source of sourcesOf(mode)) {
      const adapter = this.deps.capture[source];
      if (options.forceRestart && this.activeSources.has(source)) {
        this.activeSources.delete(source);
        this.timeline.deactivateSource(source);
        await adapter.cancel().catch(() => {});
      }
      if (!this.activeSources.has(source)) {
        await adapter.start();
        this.activeSources.add(source);
        this.timeline.activateSource(source);
      }
      if (options.pauseAfterStart) await adapter.pause();
    }
  }

  private async cancelSourcesOutside(keep: ReadonlySet<RecordingSource>): Promise<void> {
    const leaving = [...this.activeSources].filter((s) => !keep.has(s));
    for (const source of leaving) {
      this.activeSources.delete(source);
      this.timeline.deactivateSource(source);
    }
    await Promise.allSettled(leaving.map((s) => this.deps.capture[s].cancel()));
  }

  private async cancelAllSources(): Promise<void> {
    const running = [...this.activeSources];
    this.activeSources.clear();
    this.timeline.deactivateSource('microphone');
    this.timeline.deactivateSource('system');
    await Promise.allSettled(running.map((s) => this.deps.capture[s].cancel()));
  }

  async setAudioSourceMode(mode: AudioSourceMode, forceRestart = false): Promise<void> {
    while (this.startUnderWay) await this.startUnderWay;
    if (!this.isSessionActiveValue) {
      this.activeAudioSourceMode = mode;
      return;
    }
    if (mode === this.activeAudioSourceMode && !forceRestart) return;
    const previousMode = this.activeAudioSourceMode;
    const previousSources = new Set(this.activeSources);
    const paused = this.timeline.isPaused();
    try {
      await this.startSources(mode, { forceRestart, pauseAfterStart: paused });
      this.requiresRenderedOutput = true;
      this.timeline.setAudioSourceMode(mode);
      this.activeAudioSourceMode = mode;
      await this.cancelSourcesOutside(new Set(sourcesOf(mode)));
    } catch (e) {
      try {
        await this.cancelSourcesOutside(previousSources);
        for (const source of previousSources) {
          if (this.activeSources.has(source)) continue;
          await this.deps.capture[source].start();
          this.activeSources.add(source);
          this.timeline.activateSource(source);
          if (paused) await this.deps.capture[source].pause();
        }
        this.timeline.setAudioSourceMode(previousMode);
        this.activeAudioSourceMode = previousMode;
      } catch (restoreError) {
        logWarn('[recorder] restore audio source mode after switch failure failed: ' + errorText(restoreError));
      }
      throw e;
    }
    const epoch = this.activeSessionEpoch;
    if (epoch !== undefined) await this.realtime.reactToMode(mode, epoch);
  }

  async updateRealtimeLanguage(language: string): Promise<void> {
    await this.realtime.switchLanguage(language, this.activeSessionEpoch);
  }

  private async eachSource(op: 'pause' | 'resume'): Promise<void> {
    const results = await Promise.allSettled([...this.activeSources].map((s) => this.deps.capture[s][op]()));
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (failed) throw failed.reason;
  }

  async pause(): Promise<void> {
    this.timeline.pause();
    await this.eachSource('pause');
  }

  async resume(): Promise<void> {
    this.timeline.resume();
    await this.eachSource('resume');
  }

  async cancel(): Promise<void> {
    this.sessionEpoch += 1;
    this.activeSessionEpoch = undefined;
    const summary = this.realtime.summary(this.activeAudioSourceMode);
    const spill = this.spill;
    try {
      await this.cancelAllSources();
      await this.realtime.shutdown();
    } finally {
      this.lastSummary = summary;
      await this.resetSession();
      await spill?.abandon();
    }
  }

  /** Stores the recording and creates its library record; answers its id. */
  async complete(fileCommandPort: FileCommandPort): Promise<number> {
    if (!this.isSessionActiveValue) throw new Error(NO_RECORDING);
    this.sessionEpoch += 1;
    this.activeSessionEpoch = undefined;
    const duration = Math.max(1, this.timeline.getAudioDurationSeconds());
    const startedAt = this.timeline.getSessionStartedAtEpochMs() || Date.now();
    const summary = this.realtime.summary(this.activeAudioSourceMode);
    const name = this.name ?? this.newName();
    const spill = this.spill ?? (await RecordingSpill.openOrHold(this.deps.files, name, this.deps.spill));
    let saved: { relativePath: string; size: number } | undefined;
    let notStored: RecordingNotStoredError | undefined;
    try {
      if (!this.requiresRenderedOutput && this.activeSources.size === 1) saved = await this.directSave(name);
      if (saved) {
        this.timeline.reset();
        await spill.abandon();
      } else {
        const remainder = this.timeline.complete();
        await this.cancelAllSources();
        try {
          saved = await spill.finish(remainder);
        } catch (e) {
          if (!(e instanceof SpillFailedError)) throw e;
          notStored = new RecordingNotStoredError(e.message, spill, name + '.wav');
        }
      }
    } finally {
      await this.cancelAllSources();
      await this.realtime.shutdown();
      this.lastSummary = summary;
      await this.resetSession();
    }
    if (notStored || !saved) throw notStored ?? new Error('Recording file was not written');
    const dataDir = (await this.deps.locations.dataDir()).replace(/\/+$/, '');
    const record: NewFileRecord = {
      title: this.deps.title(),
      originType: FILE_ORIGIN_RECORDING,
      favorite: 0,
      size: saved.size,
      url: this.deps.locations.assetUrl(`${dataDir}/${saved.relativePath}`),
      duration,
      sourceCreatedTime: startedAt,
      createTime: startedAt,
      updateTime: startedAt,
    };
    return fileCommandPort.createRecordedFile(record);
  }

  // The single native recorder writes the file itself.
  private async directSave(name: string): Promise<{ relativePath: string; size: number } | undefined> {
    const [source] = [...this.activeSources];
    const relativePath = `${AUDIO_FOLDER}/${name}.wav`;
    try {
      await this.deps.files.mkdir(AUDIO_FOLDER);
      const dataDir = (await this.deps.locations.dataDir()).replace(/\/+$/, '');
      await this.deps.capture[source!].stop(`${dataDir}/${relativePath}`);
      this.activeSources.delete(source!);
      return { relativePath, size: await this.deps.files.size(relativePath) };
    } catch (e) {
      logWarn('[recorder] native direct save failed, fallback to rendered bytes: ' + errorText(e));
      return undefined;
    }
  }

  private async resetSession(): Promise<void> {
    const stops = this.stopListening;
    this.stopListening = [];
    for (const stop of stops) stop();
    this.activeAudioSourceMode = 'microphone';
    this.activeSources.clear();
    this.timeline.reset();
    this.isSessionActiveValue = false;
    this.requiresRenderedOutput = false;
    this.activeSessionEpoch = undefined;
    this.spill = undefined;
    this.name = undefined;
    this.realtime.reset();
  }
}
