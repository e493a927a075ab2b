// The usage events main-page reports through the analytics gate: from the
// domain events of transcriptions, summaries, imports and model downloads,
// and from the callers that alone know the moment (a recording's sources,
// a finished export, the model page opened, the onboarding sample done).
//
// Guaranteed: a report never fails its caller or the bus (a failure is a
// diagnostic); each start and completion asks the file's first-report
// marker of its mode, so a completion after its reported start reads
// "regenerate".
// Not guaranteed: durations of tasks created before this run (left out).
// Thread rule: a page has one thread.
import type { DomainBuses, DomainEvent } from '../events';
import { TranscriptionEventType } from '../transcription';
import { failReasonOf } from './analytics';
import { downloadFinished, downloadIdOf, sizeLabelMegabytes, usageVersionOf, type UsageMode } from './usage-values';

// The summary and import domains' event names.
const SummaryEvent = {
  TASK_CREATED: 'domain:summary-task-created',
  SUCCEEDED: 'domain:summary-succeeded',
  FAILED: 'domain:summary-failed',
  RESULT_EDITED: 'domain:summary-result-edited',
} as const;
const IMPORT_COMPLETED = 'domain:import-completed';

export interface UsageGate {
  logUsageEvent(name: string, params: Record<string, unknown>): Promise<void>;
}

/** What the reports read of the library, asked when an event arrives. */
export interface UsageSources {
  // The file's duration in seconds.
  fileDurationSeconds(fileId: number): Promise<number | undefined>;
  // The file's latest transcription parameters.
  transcriptionParams(fileId: number): Promise<{ mode?: string; language?: string } | undefined>;
  // The catalog's English name and size label of a model.
  catalogEntry(modelId: string): { englishName: string; sizeLabel: string } | undefined;
  // How many files the library holds.
  fileCount(): Promise<number>;
}

type Payload = Record<string, unknown>;
type AnyBus = { subscribe(type: string, handler: (e: DomainEvent) => void): () => void };

const modeOf = (v: unknown): UsageMode => (v === 'local' ? 'local' : 'cloud');
const fileIdOf = (p: Payload): number | undefined => (typeof p.fileId === 'number' ? p.fileId : undefined);
const elapsedSeconds = (from: number | undefined, to: number) => (from === undefined ? undefined : Math.max(0, Math.round((to - from) / 1000)));
const isGuidePreset = (p: Payload) => p.source === 'guidePreset';
// A failure event that reports a cancellation or a start-up repair is no failure of the task.
const isRealFailure = (p: Payload) => p.status === 'failed' && !(Array.isArray(p.changedFields) && p.changedFields.includes('repaired'));

export class UsageReports {
  // The creation moment of each file's latest task, by domain.
  private readonly createdAt = { transcription: new Map<number, number>(), summary: new Map<number, number>() };

  constructor(
    private readonly gate: UsageGate,
    private readonly sources: UsageSources,
    private readonly diagnostic: (line: string) => void,
  ) {}

  private report(name: string, params: () => Promise<Record<string, unknown> | undefined> | Record<string, unknown> | undefined): void {
    Promise.resolve()
      .then(params)
      .then((p) => (p ? this.gate.logUsageEvent(name, p) : undefined))
      .catch((e) => this.diagnostic(`usage event ${name} failed: ${e instanceof Error ? e.message : String(e)}`));
  }

  // The version is taken when the event arrives, before anything is read.
  private transcriptionParams(fileId: number, mode: UsageMode) {
    const version = usageVersionOf(fileId, mode);
    return async () => {
      const [seconds, params] = await Promise.all([this.sources.fileDurationSeconds(fileId), this.sources.transcriptionParams(fileId)]);
      return {
        transcription_version: version,
        audio_duration_sec: Math.round(seconds ?? 0),
        audio_lang: params?.language ?? '',
        transcription_ai_mode: mode,
      };
    };
  }

  /** Subscribes to the domain events; answers the removal. */
  start(buses: Pick<DomainBuses, 'transcription' | 'summary' | 'import'>): () => void {
    // The reports read payloads field by field, whatever a domain's table types them as.
    const [t, s, i] = [buses.transcription, buses.summary, buses.import] as unknown as [AnyBus, AnyBus, AnyBus];
    const on = (bus: AnyBus, type: string, handler: (p: Payload, e: DomainEvent) => void) =>
      bus.subscribe(type, (e) => handler((e.payload ?? {}) as Payload, e));
    const stops = [
      on(t, TranscriptionEventType.TASK_CREATED, (p, e) => {
        const fileId = fileIdOf(p);
        if (fileId === undefined) return;
        this.createdAt.transcription.set(fileId, e.occurredAt);
        this.report('transcription_start', this.transcriptionParams(fileId, modeOf(p.mode)));
      }),
      on(t, TranscriptionEventType.SUCCEEDED, (p, e) => {
        const fileId = fileIdOf(p);
        if (fileId === undefined || isGuidePreset(p)) return;
        const duration = elapsedSeconds(this.createdAt.transcription.get(fileId), e.occurredAt);
        const params = this.transcriptionParams(fileId, modeOf(p.mode));
        this.report('transcription_completed', async () => ({
          ...(await params()),
          ...(duration !== undefined ? { transcription_duration_sec: duration } : {}),
        }));
      }),
      on(t, TranscriptionEventType.FAILED, (p) => {
        if (isRealFailure(p)) this.report('task_fail', () => ({ task_type: 'transcription', fail_reason: failReasonOf(p) }));
      }),
      on(t, TranscriptionEventType.RESULT_EDITED, () => this.report('edited_completed', () => ({ edit_type: 'transcript' }))),
      on(t, TranscriptionEventType.MODEL_DOWNLOAD_STARTED, (p) => this.modelDownload('start', String(p.modelId ?? ''))),
      on(t, TranscriptionEventType.MODEL_DOWNLOADED, (p) => this.modelDownload('complete', String(p.modelId ?? ''))),
      on(s, SummaryEvent.TASK_CREATED, (p, e) => {
        const fileId = fileIdOf(p);
        if (fileId === undefined) return;
        this.createdAt.summary.set(fileId, e.occurredAt);
        const mode = modeOf(p.mode);
        const version = usageVersionOf(fileId, mode);
        this.report('ai_summary_start', async () => ({
          summary_version: version,
          summary_ai_mode: mode,
          transcription_ai_mode: (await this.sources.transcriptionParams(fileId))?.mode ?? mode,
        }));
      }),
      on(s, SummaryEvent.SUCCEEDED, (p, e) => {
        const fileId = fileIdOf(p);
        if (fileId === undefined || isGuidePreset(p)) return;
        const mode = modeOf(p.mode);
        const duration = elapsedSeconds(this.createdAt.summary.get(fileId), e.occurredAt);
        const version = usageVersionOf(fileId, mode);
        this.report('ai_summary_completed', () => ({
          summary_version: version,
          ...(duration !== undefined ? { summary_duration_sec: duration } : {}),
          summary_ai_mode: mode,
        }));
      }),
      on(s, SummaryEvent.FAILED, (p) => {
        if (isRealFailure(p)) this.report('task_fail', () => ({ task_type: 'summary', fail_reason: failReasonOf(p) }));
      }),
      on(s, SummaryEvent.RESULT_EDITED, () => this.report('edited_completed', () => ({ edit_type: 'summary' }))),
      on(i, IMPORT_COMPLETED, () => this.report('audio_source_selected', () => ({ source_type: 'import_file' }))),
    ];
    return () => stops.forEach((stop) => stop());
  }

  private modelDownload(phase: 'start' | 'complete', modelId: string): void {
    const entry = this.sources.catalogEntry(modelId);
    const megabytes = entry ? sizeLabelMegabytes(entry.sizeLabel) : undefined;
    if (!entry || !entry.englishName || megabytes === undefined) {
      this.diagnostic(`[analytics/model-download] skip ${phase}: config incomplete modelId=${modelId}`);
      return;
    }
    const downloadId = downloadIdOf(modelId);
    if (phase === 'complete') downloadFinished(modelId);
    this.report(phase === 'start' ? 'model_download_start' : 'model_download_complete', () => ({
      download_id: downloadId,
      download_model_type: 'voice_model',
      model_name: entry.englishName,
      file_size_bytes: megabytes,
    }));
  }

  /** A recorded file was created; the recorder knows its sources. */
  recordingCreated(input: { usedSystemAudio: boolean; realtimeTranscriptionUsed: boolean }): void {
    this.report('audio_source_selected', () =>
      input.usedSystemAudio
        ? { source_type: 'system_record' }
        : { source_type: 'live_record', realtime_transcription_used: input.realtimeTranscriptionUsed },
    );
  }

  /** An export finished. */
  exportCompleted(input: { exportType: string; exportFormat: string }): void {
    this.report('export_completed', () => ({
      export_type: input.exportType,
      export_format: input.exportFormat === 'md' ? 'markdown' : input.exportFormat,
    }));
  }

  /** The model settings page opened, with its "entry" parameter. */
  modelDownloadPageViewed(entry?: string | null): void {
    this.report('model_download_page_view', () => ({ view_model_type: 'voice_model', entry_point: entry || 'settings' }));
  }

  /** The onboarding sample was finished. */
  onboardingCompleted(): void {
    this.report('onboarding_complete', async () => ({ has_other_local_files: (await this.sources.fileCount()) > 1 }));
  }
}
