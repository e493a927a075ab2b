// The usage events main-page reports from its domains' events and its
// callers, as they reach the analytics gate.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createDomainBuses, type DomainBuses } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { TranscriptionEventType } from '../transcription';
import { UsageReports, type UsageSources } from './usage-reports';

beforeEach(() => localStorage.clear());

function setUp(sources: Partial<UsageSources> = {}) {
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  const reported: Array<[string, Record<string, unknown>]> = [];
  const diagnostics: string[] = [];
  const reports = new UsageReports(
    { logUsageEvent: async (name, params) => void reported.push([name, params]) },
    {
      fileDurationSeconds: async () => 89.6,
      transcriptionParams: async () => ({ mode: 'local', language: 'en' }),
      catalogEntry: (id) => (id === 'ggml-small' ? { englishName: 'Standard', sizeLabel: '444.4 MB' } : undefined),
      fileCount: async () => 1,
      ...sources,
    },
    (line) => diagnostics.push(line),
  );
  const stop = reports.start(buses);
  return { buses, reports, reported, diagnostics, stop };
}

// Publishes on a bus by name, at a given moment, in this window only.
const publish = (buses: DomainBuses, bus: 'transcription' | 'summary' | 'import', type: string, payload: unknown, at = 1_000) =>
  (buses[bus] as unknown as { publish(t: string, p: unknown, o: object): void }).publish(type, payload, { occurredAt: at, broadcast: false });

describe('usage events from the domains', () => {
  it('a transcription: start and completion of the same file and mode, its duration from this run', async () => {
    const { buses, reported } = setUp();
    publish(buses, 'transcription', TranscriptionEventType.TASK_CREATED, { fileId: 4, mode: 'local', status: 'queued' }, 10_000);
    publish(buses, 'transcription', TranscriptionEventType.SUCCEEDED, { fileId: 4, mode: 'local', status: 'succeeded' }, 72_600);
    await vi.waitFor(() => expect(reported).toHaveLength(2));
    const common = { audio_duration_sec: 90, audio_lang: 'en', transcription_ai_mode: 'local' };
    // Reports reach the gate in the order their reads end.
    expect(reported).toEqual(expect.arrayContaining([
      ['transcription_start', { transcription_version: 'first', ...common }],
      ['transcription_completed', { transcription_version: 'regenerate', ...common, transcription_duration_sec: 63 }],
    ]));
  });

  it('a completion without a start in this run has no duration; the guide sample reports nothing', async () => {
    const { buses, reported } = setUp({ transcriptionParams: async () => undefined });
    publish(buses, 'transcription', TranscriptionEventType.SUCCEEDED, { fileId: 1, mode: 'local', source: 'guidePreset' });
    publish(buses, 'transcription', TranscriptionEventType.SUCCEEDED, { fileId: 2, mode: 'cloud', status: 'succeeded' });
    await vi.waitFor(() => expect(reported).toHaveLength(1));
    expect(reported[0]).toEqual([
      'transcription_completed',
      { transcription_version: 'first', audio_duration_sec: 90, audio_lang: '', transcription_ai_mode: 'cloud' },
    ]);
  });

  it('a summary: its mode, the transcription mode of the file, and the regeneration of the same mode', async () => {
    const { buses, reported } = setUp();
    publish(buses, 'summary', 'domain:summary-task-created', { fileId: 4, mode: 'cloud' }, 0);
    publish(buses, 'summary', 'domain:summary-succeeded', { fileId: 4, mode: 'cloud', status: 'succeeded' }, 4_400);
    publish(buses, 'summary', 'domain:summary-task-created', { fileId: 4, mode: 'cloud' }, 9_000);
    await vi.waitFor(() => expect(reported).toHaveLength(3));
    expect(reported).toEqual(expect.arrayContaining([
      ['ai_summary_start', { summary_version: 'first', summary_ai_mode: 'cloud', transcription_ai_mode: 'local' }],
      ['ai_summary_completed', { summary_version: 'regenerate', summary_duration_sec: 4, summary_ai_mode: 'cloud' }],
      ['ai_summary_start', { summary_version: 'regenerate', summary_ai_mode: 'cloud', transcription_ai_mode: 'local' }],
    ]));
  });

  const single = [
    ['a failed transcription', 'transcription', TranscriptionEventType.FAILED, { fileId: 1, status: 'failed', errorCode: 'runtimeError' }, [['task_fail', { task_type: 'transcription', fail_reason: 'server_error' }]]],
    ['a cancelled transcription', 'transcription', TranscriptionEventType.FAILED, { fileId: 1, status: 'cancelled', errorCode: 'cancelled' }, []],
    ['a failed summary', 'summary', 'domain:summary-failed', { fileId: 1, status: 'failed', reason: 'request timed_out' }, [['task_fail', { task_type: 'summary', fail_reason: 'timeout' }]]],
    ['a repaired summary', 'summary', 'domain:summary-failed', { fileId: 1, status: 'failed', changedFields: ['repaired'] }, []],
    ['an edited transcript', 'transcription', TranscriptionEventType.RESULT_EDITED, { fileId: 1, resultVersion: 2 }, [['edited_completed', { edit_type: 'transcript' }]]],
    ['an edited summary', 'summary', 'domain:summary-result-edited', { fileId: 1, resultVersion: 2 }, [['edited_completed', { edit_type: 'summary' }]]],
    ['a completed import', 'import', 'domain:import-completed', { taskId: 'i1', status: 'completed' }, [['audio_source_selected', { source_type: 'import_file' }]]],
  ] as const;
  it.each(single)('%s', async (_n, bus, type, payload, expected) => {
    const { buses, reported } = setUp();
    publish(buses, bus, type, payload);
    await new Promise((r) => setTimeout(r, 0));
    await vi.waitFor(() => expect(reported).toEqual(expected));
  });

  it('a model download: one id from start to completion, a new one after; an unknown model is skipped', async () => {
    const { buses, reported, diagnostics } = setUp();
    publish(buses, 'transcription', TranscriptionEventType.MODEL_DOWNLOAD_STARTED, { modelId: 'ggml-small' });
    publish(buses, 'transcription', TranscriptionEventType.MODEL_DOWNLOADED, { modelId: 'ggml-small' });
    publish(buses, 'transcription', TranscriptionEventType.MODEL_DOWNLOAD_STARTED, { modelId: 'ggml-small' });
    publish(buses, 'transcription', TranscriptionEventType.MODEL_DOWNLOAD_STARTED, { modelId: 'other' });
    await vi.waitFor(() => expect(reported).toHaveLength(3));
    const [start, complete, again] = reported;
    expect(start).toEqual([
      'model_download_start',
      { download_id: expect.any(String), download_model_type: 'voice_model', model_name: 'Standard', file_size_bytes: 444 },
    ]);
    expect(complete![0]).toBe('model_download_complete');
    expect(complete![1].download_id).toBe(start![1].download_id);
    expect(again![1].download_id).not.toBe(start![1].download_id);
    expect(diagnostics).toEqual(['[analytics/model-download] skip start: config incomplete modelId=other']);
  });

  it('stops reporting once removed, and a failing source is a diagnostic', async () => {
    const { buses, reported, diagnostics, stop } = setUp({ fileDurationSeconds: async () => Promise.reject(new Error('no database')) });
    publish(buses, 'transcription', TranscriptionEventType.TASK_CREATED, { fileId: 1, mode: 'local' });
    await vi.waitFor(() => expect(diagnostics).toEqual(['usage event transcription_start failed: no database']));
    stop();
    publish(buses, 'import', 'domain:import-completed', {});
    await new Promise((r) => setTimeout(r, 0));
    expect(reported).toEqual([]);
  });
});

describe('usage events from their callers', () => {
  it.each([
    ['a recording with system sound', (r: UsageReports) => r.recordingCreated({ usedSystemAudio: true, realtimeTranscriptionUsed: true }), ['audio_source_selected', { source_type: 'system_record' }]],
    ['a microphone recording', (r: UsageReports) => r.recordingCreated({ usedSystemAudio: false, realtimeTranscriptionUsed: true }), ['audio_source_selected', { source_type: 'live_record', realtime_transcription_used: true }]],
    ['a markdown export', (r: UsageReports) => r.exportCompleted({ exportType: 'summary', exportFormat: 'md' }), ['export_completed', { export_type: 'summary', export_format: 'markdown' }]],
    ['the model page from a blocked task', (r: UsageReports) => r.modelDownloadPageViewed('task_blocked'), ['model_download_page_view', { view_model_type: 'voice_model', entry_point: 'task_blocked' }]],
    ['the model page from the settings', (r: UsageReports) => r.modelDownloadPageViewed(null), ['model_download_page_view', { view_model_type: 'voice_model', entry_point: 'settings' }]],
    ['the onboarding sample alone in the library', (r: UsageReports) => r.onboardingCompleted(), ['onboarding_complete', { has_other_local_files: false }]],
  ] as const)('%s', async (_n, call, expected) => {
    const { reports, reported } = setUp();
    call(reports);
    await vi.waitFor(() => expect(reported).toEqual([expected]));
  });
});
