// Live transcription of a microphone recording: each captured buffer
// resampled to 16 kHz mono, sent to the engine's stream in batches of 8 000
// samples, the results turned into live segments that freeze into a history
// at every endpoint. Every change is a new snapshot for the listeners. It
// never runs while system audio is recorded, and its failure never stops
// the recording.
//
// Guaranteed: the engine calls of one runtime go create; accept, process,
// buffer info, result (reset after an endpoint), repeated; stop; destroy.
// At most one drain and one process round run at a time, each shared by
// concurrent callers; a result of a runtime replaced meanwhile is dropped;
// a runtime whose session ended while it started is stopped at once.
// Thread rule: a page has one thread.
import { errorText, logWarn, type AudioDataPayload, type StreamCreateConfig } from '../../native';
import type { TranscriptionSettings } from '../../settings';
import { NativeTranscriptionRuntimeResourceError, normalizeSegments, type EnginePlatform } from '../../transcription';
import { usesSystemAudio, type AudioSourceMode } from '../types';
import type { RealtimeModelSource } from './realtime-models';
import { ENGINE_SAMPLE_RATE, resampleTo16kMono } from './resample';
import type { RealtimeStreamAdapter } from './stream-adapter';
import { parseStreamResult, type LiveSegment } from './stream-result';

export const BATCH_SAMPLES = 8000;
export const TRACE_EVERY_ACCEPTED = 25;
export const ENDPOINT_DUPLICATE_WINDOW_SECONDS = 0.5;

export type RealtimeStatus = 'idle' | 'disabled' | 'loading' | 'ready' | 'failed';

export interface RealtimeSnapshot {
  status: RealtimeStatus;
  language: string;
  engineMode: 'pseudoStreaming';
  enabledBySettingsAtStart: boolean;
  sessionDisabledBySystemAudio: boolean;
  modelUnavailableAtStart: boolean;
  used: boolean;
  historySegments: LiveSegment[];
  confirmedSegments: LiveSegment[];
  unconfirmedSegments: LiveSegment[];
  startedAt?: number;
  statusMessage?: string;
  lastResultAt?: number;
}

export interface RealtimeSummary {
  audioSourceMode: AudioSourceMode;
  used: boolean;
}

export const initialRealtimeSnapshot = (): RealtimeSnapshot => ({
  status: 'idle',
  language: 'zh',
  engineMode: 'pseudoStreaming',
  enabledBySettingsAtStart: false,
  sessionDisabledBySystemAudio: false,
  modelUnavailableAtStart: false,
  used: false,
  historySegments: [],
  confirmedSegments: [],
  unconfirmedSegments: [],
});

export type RealtimeText = 'recorderSystemAudioRealtimeHint' | 'realtimeTranscriptionRuntimeUnavailable' | 'realtimeTranscriptionLoadFailed';

export interface RealtimeDriverDeps {
  adapter: RealtimeStreamAdapter;
  models: RealtimeModelSource;
  settings(): TranscriptionSettings;
  /** The session's language at its start, from the settings. */
  sessionLanguage(): string;
  /** "zh", "en" or "ja": whose downloaded models count. */
  effectiveInterfaceLanguage(): string;
  platform(): Promise<EnginePlatform>;
  audioDurationSeconds(): number;
  mode(): AudioSourceMode;
  isActiveEpoch(epoch: number): boolean;
  text(key: RealtimeText): string;
  now?(): number;
}

interface RuntimeStart {
  language: string;
  enabledBySettingsAtStart: boolean;
  preserveSystemAudioLock: boolean;
  preserveSegments: boolean;
  modelId: string;
  epoch: number;
}

const copy = (list: readonly LiveSegment[]) => list.map((s) => ({ ...s }));

export class RealtimeDriver {
  private snapshotValue = initialRealtimeSnapshot();
  private readonly listeners = new Set<(s: RealtimeSnapshot) => void>();
  private open = false;
  private generation = 0;
  private runtimeLanguage: string | undefined;
  private pending: number[] = [];
  private acceptedChunkCount = 0;
  private streamOffsetSeconds: number | undefined;
  private archive: LiveSegment[] = [];
  private activeConfirmed: LiveSegment[] = [];
  private activeUnconfirmed: LiveSegment[] = [];
  private segmentSequence = 0;
  private runningDrain: Promise<void> | undefined;
  private runningRound: Promise<void> | undefined;
  private traceInFlight = false;

  constructor(private readonly deps: RealtimeDriverDeps) {}

  snapshot(): RealtimeSnapshot {
    return { ...this.snapshotValue, historySegments: copy(this.snapshotValue.historySegments), confirmedSegments: copy(this.snapshotValue.confirmedSegments), unconfirmedSegments: copy(this.snapshotValue.unconfirmedSegments) };
  }

  onSnapshot(listener: (s: RealtimeSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  isOpen(): boolean {
    return this.open;
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private publish(patch: Partial<RealtimeSnapshot>, remove: Array<'startedAt' | 'statusMessage'> = []): void {
    const next = { ...this.snapshotValue, ...patch };
    for (const key of remove) delete next[key];
    this.snapshotValue = next;
    const shown = this.snapshot();
    for (const listener of [...this.listeners]) {
      try {
        listener(shown);
      } catch (e) {
        logWarn('[recorder] realtime snapshot listener failed: ' + errorText(e));
      }
    }
  }

  private trace(message: string): void {
    if (this.traceInFlight) return;
    this.traceInFlight = true;
    this.deps.adapter
      .trace('[recorder-realtime] ' + message)
      .catch(() => {})
      .finally(() => {
        this.traceInFlight = false;
      });
  }

  /** At the start of a session, before its sources start. */
  prepareSession(): void {
    const enabled = this.deps.settings().realtimeTranscriptionDuringRecording === true;
    this.archive = [];
    this.activeConfirmed = [];
    this.activeUnconfirmed = [];
    this.streamOffsetSeconds = undefined;
    this.segmentSequence = 0;
    this.publish(
      {
        enabledBySettingsAtStart: enabled,
        language: this.deps.sessionLanguage(),
        sessionDisabledBySystemAudio: false,
        modelUnavailableAtStart: false,
        used: false,
        historySegments: [],
        confirmedSegments: [],
        unconfirmedSegments: [],
        status: enabled ? 'loading' : 'disabled',
      },
      ['startedAt', 'statusMessage'],
    );
  }

  /** After the sources run. A failure shows in the snapshot and is logged;
   *  it never fails the recording. */
  async startWhereApplies(epoch: number): Promise<void> {
    const s = this.snapshotValue;
    if (!s.enabledBySettingsAtStart) return this.publish({ status: 'disabled' });
    const mode = this.deps.mode();
    if (mode !== 'microphone') return this.disableForMode(mode);
    const choice = await this.chooseModel();
    if (!this.deps.isActiveEpoch(epoch)) return;
    if (!choice.modelId) return this.publish({ status: 'disabled', modelUnavailableAtStart: choice.savedModelUnavailable }, ['statusMessage']);
    try {
      await this.startRuntime({
        language: s.language,
        enabledBySettingsAtStart: true,
        preserveSystemAudioLock: false,
        preserveSegments: false,
        modelId: choice.modelId,
        epoch,
      });
    } catch (e) {
      logWarn('[recorder] realtime transcription start failed: ' + errorText(e));
    }
  }

  private disableForMode(mode: AudioSourceMode): void {
    const system = usesSystemAudio(mode);
    this.publish(
      {
        status: 'disabled',
        modelUnavailableAtStart: false,
        sessionDisabledBySystemAudio: system || this.snapshotValue.sessionDisabledBySystemAudio,
        ...(system ? { statusMessage: this.deps.text('recorderSystemAudioRealtimeHint') } : {}),
      },
      system ? [] : ['statusMessage'],
    );
  }

  private async chooseModel(): Promise<{ modelId?: string; savedModelUnavailable: boolean }> {
    const settings = this.deps.settings();
    const saved = (settings.realtimeTranscriptionModel ?? '').trim();
    try {
      const downloaded = await this.deps.models.downloadedModelIds(this.deps.effectiveInterfaceLanguage());
      const has = (id: string) => downloaded.includes(id);
      let id: string | undefined;
      if (saved !== '') id = has(saved) ? saved : undefined;
      else if (settings.defaultMode === 'local') id = has(settings.defaultModel) ? settings.defaultModel : downloaded[0];
      else id = downloaded[0];
      if (id !== undefined && !(await this.deps.models.modelFiles(id)).whisperModelPath) id = undefined;
      return { ...(id !== undefined ? { modelId: id } : {}), savedModelUnavailable: id === undefined && saved !== '' };
    } catch (e) {
      logWarn('[recorder] realtime model resolution failed before start: ' + errorText(e));
      return { savedModelUnavailable: saved !== '' };
    }
  }

  private async streamConfig(language: string, modelId: string): Promise<StreamCreateConfig> {
    const platform = await this.deps.platform();
    const files = await this.deps.models.modelFiles(modelId).catch(() => ({}) as { whisperModelPath?: string; vadModelPath?: string });
    const vad = (files.vadModelPath ?? '').trim();
    if (vad === '') throw new NativeTranscriptionRuntimeResourceError('Realtime VAD model path is unavailable');
    if (!(await this.deps.models.exists(vad).catch(() => false)))
      throw new NativeTranscriptionRuntimeResourceError('Realtime VAD model file is missing: ' + vad);
    if (!files.whisperModelPath) throw new NativeTranscriptionRuntimeResourceError('Realtime whisper model path is unavailable');
    const backend = platform === 'windows' ? 'vulkan' : platform === 'macos' ? 'apple' : 'cpu';
    return {
      asyncBufferCapacityMs: 5000,
      backend,
      enableVad: true,
      engine: 'whisper',
      language,
      numThreads: 4,
      provider: 'cpu',
      sampleRate: ENGINE_SAMPLE_RATE,
      ...(platform === 'windows' ? { useWhisperGpu: true } : {}),
      vadModelPath: vad,
      whisperModelPath: files.whisperModelPath,
    };
  }

  private async startRuntime(start: RuntimeStart): Promise<void> {
    this.acceptedChunkCount = 0;
    this.pending = [];
    this.generation += 1;
    this.runtimeLanguage = start.language;
    this.streamOffsetSeconds = undefined;
    this.activeConfirmed = [];
    this.activeUnconfirmed = [];
    if (!start.preserveSegments) {
      this.archive = [];
      this.segmentSequence = 0;
    }
    this.publish(
      {
        status: 'loading',
        language: start.language,
        enabledBySettingsAtStart: start.enabledBySettingsAtStart,
        sessionDisabledBySystemAudio: start.preserveSystemAudioLock,
        modelUnavailableAtStart: false,
        confirmedSegments: [],
        unconfirmedSegments: [],
        historySegments: start.preserveSegments ? copy(this.archive) : [],
      },
      ['startedAt', 'statusMessage'],
    );
    this.trace(`start language=${start.language} model=${start.modelId} sourceMode=${this.deps.mode()}`);
    try {
      await this.deps.adapter.start(await this.streamConfig(start.language, start.modelId));
      if (!this.deps.isActiveEpoch(start.epoch)) {
        await this.deps.adapter.stop().catch(() => {});
        await this.deps.adapter.destroy().catch(() => {});
        return;
      }
      this.open = true;
      this.trace(`ready language=${start.language} sampleRate=${ENGINE_SAMPLE_RATE}`);
      this.publish({ startedAt: this.now(), status: 'ready' });
    } catch (e) {
      this.open = false;
      this.trace('start failed message=' + errorText(e));
      this.publish({ status: 'failed', statusMessage: this.failureText(e) });
      throw e;
    }
  }

  private failureText(e: unknown): string {
    return this.deps.text(e instanceof NativeTranscriptionRuntimeResourceError ? 'realtimeTranscriptionRuntimeUnavailable' : 'realtimeTranscriptionLoadFailed');
  }

  /** Every microphone buffer, after the timeline placed it. */
  offer(payload: AudioDataPayload): void {
    if (this.snapshotValue.status !== 'ready' || this.deps.mode() !== 'microphone' || !this.open) return;
    try {
      const resampled = resampleTo16kMono(payload);
      if (!resampled) return;
      if (this.acceptedChunkCount === 0) {
        this.streamOffsetSeconds = Math.max(0, this.deps.audioDurationSeconds() - resampled.inputFrames / resampled.inputRate);
        this.trace('stream timeline offset seconds=' + this.streamOffsetSeconds);
      }
      this.acceptedChunkCount += 1;
      const n = this.acceptedChunkCount;
      if (n === 1 || n % TRACE_EVERY_ACCEPTED === 0)
        this.trace(
          `accept chunk=${n} inputRate=${resampled.inputRate} inputChannels=${resampled.inputChannels} inputSamples=${payload.samples.length} downsampled=${resampled.samples.length}`,
        );
      for (let i = 0; i < resampled.samples.length; i++) this.pending.push(resampled.samples[i]!);
      if (this.pending.length >= BATCH_SAMPLES) void this.drain(false);
    } catch (e) {
      logWarn('[recorder] realtime audio processing failed: ' + errorText(e));
      this.trace('accept failed message=' + errorText(e));
      this.publish({ status: 'failed', statusMessage: this.deps.text('realtimeTranscriptionLoadFailed') });
      void this.shutdown();
    }
  }

  private drain(force: boolean): Promise<void> {
    if (this.runningDrain) return this.runningDrain;
    const run = async () => {
      while ((this.open || force) && this.deps.mode() === 'microphone') {
        if (this.pending.length === 0) break;
        if (this.pending.length < BATCH_SAMPLES && !force) break;
        const batch = this.pending.splice(0, BATCH_SAMPLES);
        this.trace(`drain batchSamples=${batch.length} pendingAfter=${this.pending.length}`);
        try {
          await this.deps.adapter.acceptWaveform({ sampleRate: ENGINE_SAMPLE_RATE, samples: batch, tryMode: false });
        } catch (e) {
          logWarn('[recorder] realtime accept failed: ' + errorText(e));
          break;
        }
        this.publish({ used: true });
        await this.processRound();
      }
    };
    this.runningDrain = run().finally(() => {
      this.runningDrain = undefined;
    });
    return this.runningDrain;
  }

  private processRound(): Promise<void> {
    if (this.runningRound) return this.runningRound;
    const run = async () => {
      const generation = this.generation;
      const language = this.runtimeLanguage;
      try {
        await this.deps.adapter.process();
        const info = await this.deps.adapter.getBufferInfo().catch(() => undefined);
        const result = await this.deps.adapter.getSnapshot();
        const parsed = parseStreamResult(result?.json, result?.text, language);
        if (generation !== this.generation) return;
        const o = this.streamOffsetSeconds ?? 0;
        const shift = (list: LiveSegment[]) =>
          normalizeSegments(
            list.map((s) => ({ ...s, id: `rt-${generation}-${s.id}`, start: Math.max(0, s.start + o), end: Math.max(s.start + o, s.end + o) })),
          );
        const confirmed = shift(parsed.confirmed);
        const unconfirmed = shift(parsed.unconfirmed);
        const any = confirmed.length + unconfirmed.length > 0;
        if (this.acceptedChunkCount <= 3 || any)
          this.trace(
            `snapshot chunk=${this.acceptedChunkCount} acceptedSamples=${info?.acceptedSamples ?? -1} processedSamples=${info?.processedSamples ?? -1} resultSequence=${info?.resultSequence ?? -1} textLen=${result?.text?.length ?? 0} jsonLen=${result?.json?.length ?? 0} confirmed=${confirmed.length} unconfirmed=${unconfirmed.length} endpoint=${result?.isEndpoint === true}`,
          );
        this.activeConfirmed = confirmed;
        this.activeUnconfirmed = unconfirmed;
        this.publish({
          confirmedSegments: copy(confirmed),
          unconfirmedSegments: copy(unconfirmed),
          historySegments: copy(this.archive),
          lastResultAt: this.now(),
          used: this.snapshotValue.used || any,
        });
        if (result?.isEndpoint === true) {
          this.trace('endpoint reset');
          this.freeze();
          await this.deps.adapter.reset().catch(() => {});
          this.activeConfirmed = [];
          this.activeUnconfirmed = [];
          this.publish({ confirmedSegments: [], unconfirmedSegments: [], historySegments: copy(this.archive) });
        }
      } catch (e) {
        logWarn('[recorder] realtime process round failed: ' + errorText(e));
      }
    };
    this.runningRound = run().finally(() => {
      this.runningRound = undefined;
    });
    return this.runningRound;
  }

  private freeze(): void {
    for (const segment of [...this.activeConfirmed, ...this.activeUnconfirmed]) {
      const text = segment.text.trim();
      if (text === '') continue;
      const duplicate = this.archive.some(
        (a) => a.text.trim() === text && Math.abs(a.start - segment.start) < ENDPOINT_DUPLICATE_WINDOW_SECONDS,
      );
      if (duplicate) continue;
      this.segmentSequence += 1;
      this.archive.push({ ...segment, id: `rt-final-${this.segmentSequence}`, text });
    }
    this.activeConfirmed = [];
    this.activeUnconfirmed = [];
    this.publish({ confirmedSegments: [], unconfirmedSegments: [], historySegments: copy(this.archive) });
  }

  /** Sends what is pending (while the mode is still the microphone), then
   *  stops and destroys the stream; failures are ignored. */
  async shutdown(): Promise<void> {
    if (!this.open) return;
    this.open = false;
    this.trace('destroy chunkCount=' + this.acceptedChunkCount);
    await this.drain(true).catch(() => {});
    await this.runningRound?.catch(() => {});
    await this.deps.adapter.stop().catch(() => {});
    await this.deps.adapter.destroy().catch(() => {});
  }

  /** The session's mode changed. */
  async reactToMode(mode: AudioSourceMode, epoch: number): Promise<void> {
    if (usesSystemAudio(mode)) {
      await this.shutdown();
      this.archive = [];
      this.activeConfirmed = [];
      this.activeUnconfirmed = [];
      this.publish({
        historySegments: [],
        confirmedSegments: [],
        unconfirmedSegments: [],
        sessionDisabledBySystemAudio: true,
        status: 'disabled',
        statusMessage: this.deps.text('recorderSystemAudioRealtimeHint'),
      });
      return;
    }
    const s = this.snapshotValue;
    if (!s.enabledBySettingsAtStart || s.sessionDisabledBySystemAudio || s.modelUnavailableAtStart || s.status === 'ready') return;
    const choice = await this.chooseModel();
    if (!this.deps.isActiveEpoch(epoch)) return;
    if (!choice.modelId) return this.publish({ status: 'disabled' }, ['statusMessage']);
    await this.startRuntime({
      language: s.language,
      enabledBySettingsAtStart: true,
      preserveSystemAudioLock: false,
      preserveSegments: false,
      modelId: choice.modelId,
      epoch,
    }).catch((e) => logWarn('[recorder] realtime transcription restart failed: ' + errorText(e)));
  }

  /** The language of the live transcription, from any window. */
  async switchLanguage(language: string, epoch: number | undefined): Promise<void> {
    const s = this.snapshotValue;
    if (s.language === language && s.status === 'ready') return this.publish({ language });
    this.publish({ language });
    const restart =
      (s.status === 'ready' || s.status === 'loading') &&
      this.deps.mode() === 'microphone' &&
      s.enabledBySettingsAtStart &&
      !s.sessionDisabledBySystemAudio &&
      epoch !== undefined;
    if (!restart) return;
    try {
      this.freeze();
      await this.shutdown();
      const choice = await this.chooseModel();
      if (!this.deps.isActiveEpoch(epoch)) return;
      if (!choice.modelId) return this.publish({ status: 'disabled' }, ['statusMessage']);
      await this.startRuntime({
        language,
        enabledBySettingsAtStart: true,
        preserveSystemAudioLock: s.sessionDisabledBySystemAudio,
        preserveSegments: true,
        modelId: choice.modelId,
        epoch,
      });
    } catch (e) {
      logWarn('[recorder] failed to switch realtime language: ' + errorText(e));
      this.publish({
        confirmedSegments: [],
        unconfirmedSegments: [],
        historySegments: copy(this.archive),
        status: 'failed',
        statusMessage: this.failureText(e),
      });
      throw e;
    }
  }

  /** What the last session's analytics read, or nothing. */
  summary(mode: AudioSourceMode): RealtimeSummary | undefined {
    const s = this.snapshotValue;
    return s.used || s.enabledBySettingsAtStart ? { audioSourceMode: mode, used: s.used } : undefined;
  }

  /** Back to the initial snapshot without telling the listeners. */
  reset(): void {
    this.open = false;
    this.pending = [];
    this.acceptedChunkCount = 0;
    this.streamOffsetSeconds = undefined;
    this.archive = [];
    this.activeConfirmed = [];
    this.activeUnconfirmed = [];
    this.segmentSequence = 0;
    this.snapshotValue = initialRealtimeSnapshot();
  }
}
