// The summary service over a real SQLite file against the fake account
// service on 127.0.0.1 (the real cloud adapter and cipher).
import { describe, expect, it, vi } from 'vitest';
import { fileWithTranscript, summaryWorldSuite, until } from '../automation/testing/summary-world';
import { createRepositories } from '../db';
import { FileEventType } from '../files';
import { readSummarySettings } from '../settings';
import { testStartupContext } from '../wiring/testing/startup-context';
import { summaryFeature } from './summary-feature';
import { summarizeFile } from './summarize-flow';
import type { SummaryTrigger } from './summary-types';

const s = summaryWorldSuite();

const LINES: Array<[number, string, string]> = [
  [0, 'Speaker 1', 'We ship on Friday.'],
  [877, 'Speaker 2', 'I will write the notes.'],
];

const summarize = (fileId: number, extra: { triggerSource?: SummaryTrigger; mode?: 'local' | 'cloud'; selectedTemplateId?: number } = {}) =>
  summarizeFile(
    { transcription: s.w.transcription, files: s.w.files, summary: s.w.summary, settings: readSummarySettings, interfaceLanguage: () => s.w.language.value },
    { fileId, triggerSource: extra.triggerSource ?? 'manual', ...(extra.mode ? { mode: extra.mode } : {}), ...(extra.selectedTemplateId ? { selectedTemplateId: extra.selectedTemplateId } : {}) },
  );
const statusOf = async (fileId: number) => (await s.w.summary.getSummarySnapshot()).taskByFileId[fileId]?.status;
const settled = (fileId: number) => until(async () => ['succeeded', 'empty', 'failed', 'cancelled'].includes((await statusOf(fileId)) ?? ''), 'a settled task');

describe('a cloud summary', () => {
  it('sends the assembled prompts and stores version 1 with links, preview and count', async () => {
    s.fake.aiScript('summary', { text: '### Plan\n\n- Ship at [14:37]' });
    const { fileId } = await fileWithTranscript(s.w, LINES);
    const reply = await summarize(fileId);
    expect(reply).toMatchObject({ ok: true, task: { status: 'queued', mode: 'cloud' } });
    await settled(fileId);
    const sent = s.fake.aiRequests.find((r) => r.kind === 'summary')!;
    expect(sent.user).toContain('[00:00] Speaker 1: We ship on Friday.\n[14:37] Speaker 2: I will write the notes.');
    expect(sent.user).toContain('Output the summary in English using exactly this format:');
    expect(sent.system).toMatch(/^Meeting date: \d{4}-\d{2}-\d{2}\nMeeting duration: approximately 12.6 minutes/);
    const stored = (await s.w.summary.loadSummaryDetail(fileId))!;
    expect(stored).toMatchObject({
      resultVersion: 1,
      summaryText: `### Plan\n\n- Ship at [14:37](tavro://audio/seek?fileId=${fileId}&t=877)`,
      preview: 'Plan Ship at 14:37',
      promptTitle: 'Meeting Minutes',
      promptSource: 'default',
      transcriptResultVersion: 1,
    });
    expect(stored.charCount).toBe(stored.summaryText.length);
    const task = (await s.w.tasks.latestOfFile(fileId))!;
    expect(task).toMatchObject({ status: 'succeeded', progress: 1, previousResultKind: 'none', triggerSource: 'manual', initiatorUserId: s.w.user.id });
    expect(task.id).toMatch(new RegExp(`^sum-${fileId}-\\d+-[0-9a-f-]{36}$`));
    expect(s.w.events.filter((e) => e.eventType.startsWith('domain:summary-') && e.eventType !== 'domain:summary-template-changed').map((e) => e.eventType)).toEqual([
      'domain:summary-started',
      'domain:summary-task-created',
      'domain:summary-succeeded',
    ]);
  });

  it('translates the output template once per language and template; a failed translation sends the source', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES, { language: 'fr' });
    s.fake.aiScript('templateTranslation', { text: '### Résumé' });
    await summarize(fileId);
    await settled(fileId);
    expect(s.fake.aiCount('templateTranslation')).toBe(1);
    const translation = s.fake.aiRequests.find((r) => r.kind === 'templateTranslation')!;
    expect(translation.user).toMatch(/^Target language: fr\n\nTemplate to translate:\n\n> \*\*Date\*\*/);
    expect(s.fake.aiRequests.at(-1)!.user).toContain('using exactly this format:\n\n### Résumé');
    await summarize(fileId, { triggerSource: 'regenerate' });
    await until(async () => (await s.w.summary.loadSummaryDetail(fileId))?.resultVersion === 2);
    expect(s.fake.aiCount('templateTranslation')).toBe(1);
    expect(s.fake.aiRequests.at(-1)!.user).toContain('### Résumé');

    const other = await fileWithTranscript(s.w, LINES, { language: 'de' });
    s.fake.aiScript('templateTranslation', { errCode: 1015, error: 'busy' });
    await summarize(other.fileId);
    await settled(other.fileId);
    expect(s.fake.aiRequests.at(-1)).toMatchObject({ kind: 'summary' });
    expect(s.fake.aiRequests.at(-1)!.user).toContain('format:\n\n> **Date**: [Meeting date]');
  });

  it('a failing summary keeps the earlier summary and its version', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'First' });
    await summarize(fileId);
    await until(async () => (await statusOf(fileId)) === 'succeeded');
    s.fake.aiScript('summary', { errCode: 1015, error: 'model overloaded' });
    await summarize(fileId, { triggerSource: 'regenerate' });
    await until(async () => (await statusOf(fileId)) === 'failed');
    expect(await s.w.summary.loadSummaryDetail(fileId)).toMatchObject({ summaryText: 'First', resultVersion: 1 });
    const failed = s.w.events.filter((e) => e.eventType === 'domain:summary-failed').at(-1)!;
    expect(failed.payload).toMatchObject({ fileId, status: 'failed', errorCode: 'runtimeError', reason: 'runtimeError', changedFields: ['status'] });
    expect(String((failed.payload as { message: string }).message)).toContain('model overloaded');
  });
});

// The per-file key of a file's summary parameters as earlier versions kept them.
const fileParamsKey = (fileId: number) => 'tavro.summary.file-params.v1.' + fileId;

describe('a failure after the new summary was written', () => {
  // The completion's task update fails: the write is done, the task is not.
  const failCompletion = () => {
    const update = s.w.tasks.update.bind(s.w.tasks);
    return vi.spyOn(s.w.tasks, 'update').mockImplementation(async (id, patch, at) => {
      if (patch.progress === 1 && (patch.status === 'succeeded' || patch.status === 'empty')) throw new Error('disk I/O error');
      return update(id, patch, at);
    });
  };
  const rowsOf = (fileId: number) => s.w.db.port.select('SELECT summaryText, resultVersion FROM summary_results WHERE fileId = $1', [fileId]);

  it.each([
    ['puts the earlier summary back', true, [{ summaryText: 'First', resultVersion: 1 }]],
    ['removes the new one when there was none', false, []],
  ] as const)('%s', async (_n, earlier, expected) => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    if (earlier) {
      s.fake.aiScript('summary', { text: 'First' });
      await summarize(fileId);
      await until(async () => (await statusOf(fileId)) === 'succeeded');
    }
    const completion = failCompletion();
    s.fake.aiScript('summary', { text: 'Second' });
    await summarize(fileId, { triggerSource: earlier ? 'regenerate' : 'manual' });
    await until(async () => (await statusOf(fileId)) === 'failed');
    // The new summary was written before the failure.
    expect(completion.mock.calls.some(([, patch]) => patch.progress === 1)).toBe(true);
    expect(await rowsOf(fileId)).toEqual(expected);
    const failed = s.w.events.filter((e) => e.eventType === 'domain:summary-failed').at(-1)!;
    expect(String((failed.payload as { message: string }).message)).toContain('disk I/O error');
  });
});

describe('refusals', () => {
  it('refuses without a transcript, with a running task, and in local mode', async () => {
    const empty = await s.w.files.createRecordedFile({ title: 'Silent', url: 'audio/s.wav', duration: 3 });
    expect(await summarize(empty)).toEqual({ ok: false, reason: 'noTranscript' });
    expect(await s.w.tasks.latestOfFile(empty)).toBeUndefined();
    expect(await summarize(4242)).toEqual({ ok: false, reason: 'fileUnavailable' });

    const { fileId } = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', 'hold');
    expect((await summarize(fileId)).ok).toBe(true);
    await until(() => s.fake.aiHeldCount('summary') === 1);
    expect(await summarize(fileId, { triggerSource: 'regenerate' })).toEqual({ ok: false, reason: 'taskAlreadyRunning' });
    s.fake.releaseAi('summary', 'done');
    await until(async () => (await statusOf(fileId)) === 'succeeded');

    expect(await summarize(fileId, { mode: 'local' })).toEqual({ ok: false, reason: 'modeUnavailable', message: 'Local summary adapter has not been configured' });
  });

  it('gives noAvailableTemplate when the chosen, the file\u2019s and the default template are gone', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    for (const t of await s.w.summary.listVisibleSummaryTemplates()) await s.w.summary.softDeleteSummaryTemplate(t.id);
    expect(await summarize(fileId)).toEqual({ ok: false, reason: 'noAvailableTemplate' });
  });
});

describe('across a restart and a sign-out', () => {
  it('repairs a task the program\u2019s end interrupted to what the file had', async () => {
    const first = await fileWithTranscript(s.w, LINES);
    const second = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'Old summary' });
    await summarize(second.fileId);
    await until(async () => (await statusOf(second.fileId)) === 'succeeded');
    s.fake.aiScript('summary', 'hold', 'hold');
    await summarize(first.fileId);
    await summarize(second.fileId, { triggerSource: 'regenerate' });
    await until(() => s.fake.aiHeldCount('summary') === 2);
    s.w = await s.w.restart();
    expect(await statusOf(first.fileId)).toBe('idle');
    expect(await statusOf(second.fileId)).toBe('succeeded');
    expect(await s.w.summary.loadSummaryDetail(second.fileId)).toMatchObject({ summaryText: 'Old summary', resultVersion: 1 });
    const repaired = (await s.w.tasks.latestOfFile(first.fileId))!;
    expect(repaired).toMatchObject({ errorCode: 'appBootstrap', progress: 0 });
    expect(repaired.queueTaskId).toBeUndefined();
    s.fake.releaseAi('summary');
  });

  it('retry reuses the stored prompt although the template changed since', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    await summarize(fileId);
    await settled(fileId);
    const sent = s.fake.aiRequests.filter((r) => r.kind === 'summary').at(-1)!;
    const minutes = (await s.w.summary.listVisibleSummaryTemplates())[0]!;
    await s.w.summary.updateSummaryTemplate(minutes.id, { title: minutes.titleEn, content: '## Changed' });
    const reply = await s.w.summary.retryTask(fileId);
    expect(reply).toMatchObject({ ok: true, task: { triggerSource: 'regenerate' } });
    await until(async () => (await s.w.summary.loadSummaryDetail(fileId))?.resultVersion === 2);
    const again = s.fake.aiRequests.filter((r) => r.kind === 'summary').at(-1)!;
    expect([again.system, again.user]).toEqual([sent.system, sent.user]);
    expect(await s.w.summary.retryTask(4242)).toEqual({ ok: false, reason: 'fileUnavailable' });
  });

  it('a cloud summary held at sign-out stays cancelled and its late reply is not stored', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', 'hold');
    await summarize(fileId);
    await until(() => s.fake.aiHeldCount('summary') === 1);
    await s.w.summary.stopRuntimeForLogout({ userId: s.w.user.id });
    expect(await statusOf(fileId)).toBe('cancelled');
    s.fake.releaseAi('summary', 'Late summary');
    await until(async () => s.fake.aiHeldCount('summary') === 0);
    // The late reply reaches the service, which drops it before any write.
    await until(() => vi.mocked(console.warn).mock.calls.some((c) => String(c[0]).includes('task.create.cloud.execute.failed')));
    expect(await statusOf(fileId)).toBe('cancelled');
    expect(await s.w.summary.loadSummaryDetail(fileId)).toBeUndefined();
    const cancelled = s.w.events.filter((e) => e.eventType === 'domain:summary-failed');
    expect(cancelled.map((e) => (e.payload as { errorCode: string }).errorCode)).toEqual(['cancelled']);
  });
});

describe('the stored summary', () => {
  it('edits: unchanged, empty, then a new version', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    expect(await s.w.summary.editSummary({ fileId, summaryText: 'x' })).toEqual({ ok: false, reason: 'resultNotFound' });
    s.fake.aiScript('summary', { text: 'Text' });
    await summarize(fileId);
    await until(async () => (await statusOf(fileId)) === 'succeeded');
    expect(await s.w.summary.editSummary({ fileId, summaryText: ' Text ' })).toEqual({ ok: false, reason: 'unchanged' });
    expect(await s.w.summary.editSummary({ fileId, summaryText: '  ' })).toEqual({ ok: false, reason: 'emptySummary' });
    expect(await s.w.summary.editSummary({ fileId, summaryText: 'New **text**' })).toEqual({ ok: true, resultVersion: 2 });
    expect(await s.w.summary.loadSummaryDetail(fileId)).toMatchObject({ summaryText: 'New **text**', preview: 'New text', charCount: 12 });
  });

  it('a deleted file\u2019s rows go, and a reused id after a restart shows no summary', async () => {
    const gone = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'Of a deleted file' });
    await summarize(gone.fileId);
    await until(async () => (await statusOf(gone.fileId)) === 'succeeded');
    await s.w.summary.deleteByFileId(gone.fileId);
    expect(await s.w.summary.loadSummaryDetail(gone.fileId)).toBeUndefined();
    expect(await s.w.tasks.latestOfFile(gone.fileId)).toBeUndefined();
    expect(s.w.events.at(-1)).toMatchObject({ eventType: 'domain:summary-deleted', payload: { fileId: gone.fileId, changedFields: ['deleted'] } });
    const { fileId } = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'Of the first file' });
    await summarize(fileId);
    await until(async () => (await statusOf(fileId)) === 'succeeded');
    // A row the clean-up missed (the program ended before it ran).
    s.w.db.port.db.prepare('DELETE FROM files WHERE id = ?').run(fileId);
    s.w = await s.w.restart();
    const reused = await s.w.files.createRecordedFile({ title: 'New', url: 'audio/n.wav', duration: 2 });
    expect(reused).toBe(fileId);
    expect(await s.w.summary.loadSummaryDetail(reused)).toBeUndefined();
    expect((await s.w.summary.getSummarySnapshot()).taskByFileId[reused]).toBeUndefined();
  });

  it('the file-deleted event removes the file\u2019s summary, task, parameters and per-file key', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    const other = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'Of a file about to go' });
    await summarize(fileId);
    await until(async () => (await statusOf(fileId)) === 'succeeded');
    for (const id of [fileId, other.fileId]) {
      await s.w.summary.saveFileSummaryParams({ fileId: id, params: { mode: 'cloud' } });
      localStorage.setItem(fileParamsKey(id), JSON.stringify({ mode: 'cloud' }));
    }
    // main-page's summary feature over the same database, started as the program starts it.
    const ctx = testStartupContext({ features: [summaryFeature] });
    ctx.db = s.w.db.port;
    ctx.repositories = createRepositories(ctx.db, { summary: [summaryFeature.repositorySteps!.summary!] });
    await ctx.repositories.summary.ensureInitialized();
    await summaryFeature.steps!.ports!(ctx);
    await summaryFeature.steps!.services!(ctx);
    ctx.buses.file.publish(FileEventType.DELETED, { fileId, changedFields: ['deleted'] }, { broadcast: false });
    const rows = (table: string, id: number) => s.w.db.port.select(`SELECT fileId FROM ${table} WHERE fileId = $1`, [id]);
    await until(async () => (await rows('summary_file_params', fileId)).length === 0, 'the parameters removed');
    expect(await rows('summary_results', fileId)).toEqual([]);
    expect(await rows('summary_tasks', fileId)).toEqual([]);
    expect(localStorage.getItem(fileParamsKey(fileId))).toBeNull();
    // Another file keeps its own.
    expect(await rows('summary_file_params', other.fileId)).toEqual([{ fileId: other.fileId }]);
    expect(localStorage.getItem(fileParamsKey(other.fileId))).not.toBeNull();
  });

  it('search finds summaries by the library\u2019s matching rule', async () => {
    const { fileId } = await fileWithTranscript(s.w, LINES);
    s.fake.aiScript('summary', { text: 'Über alles: Quarterly PLAN' });
    await summarize(fileId);
    await until(async () => (await statusOf(fileId)) === 'succeeded');
    expect(await s.w.summary.searchSummaryIds('quarterly plan')).toEqual([fileId]);
    expect(await s.w.summary.searchSummaryIds('über')).toEqual([fileId]);
    expect(await s.w.summary.searchSummaryIds('nothing')).toEqual([]);
  });
});
