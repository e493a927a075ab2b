// The client automation over the real summary service, a real SQLite file
// and the fake account service on 127.0.0.1.
import { describe, expect, it, vi } from 'vitest';
import { readSummarySettings, writeSummarySettings, writeTranscriptionSettings, type SummarySettings } from '../settings';
import { ShownFacts, toastOf } from './failure-facts';
import { MeetingRecordingEventType } from './meeting-recording-events';
import { fileWithTranscript, summaryWorldSuite, transcriptionSucceeded, until } from './testing/summary-world';

const s = summaryWorldSuite();

const LINES: Array<[number, string, string]> = [
  [3, 'Speaker 1', 'Budget is approved.'],
  [877, 'Speaker 2', 'Launch is in May.'],
];
const logged = (text: string) => [console.info, console.warn, console.log].some((f) => vi.mocked(f).mock.calls.some((c) => String(c[0]).includes(text)));
// The settings page changes fields of the stored record.
const changeSettings = (change: Partial<SummarySettings>) => writeSummarySettings({ ...readSummarySettings(), ...change });
const summaryOf = (fileId: number) => s.w.summary.loadSummaryDetail(fileId);
const templateOfTask = async (fileId: number) => (await s.w.tasks.latestOfFile(fileId))?.templateId;

describe('after a transcription', () => {
  it('with automatic summary on stores version 1 with its links, then the AI title', async () => {
    changeSettings({ autoSummaryEnabled: true, aiTitleEnabled: true });
    s.fake.aiScript('summary', { text: '### Decisions\n\n- Launch in May [14:37]' });
    s.fake.aiScript('title', { text: '# "Launch plan".\nmore' });
    const { fileId, resultVersion } = await fileWithTranscript(s.w, LINES);
    transcriptionSucceeded(s.w, fileId, resultVersion);
    await until(async () => (await s.w.files.loadFileMeta(fileId))?.title === 'Launch plan', 'the AI title');
    expect(await summaryOf(fileId)).toMatchObject({
      resultVersion: 1,
      summaryText: `### Decisions\n\n- Launch in May [14:37](tavro://audio/seek?fileId=${fileId}&t=877)`,
      preview: 'Decisions Launch in May 14:37',
    });
    const stored = (await summaryOf(fileId))!;
    expect(stored.charCount).toBe(stored.summaryText.length);
    expect((await s.w.tasks.latestOfFile(fileId))!.triggerSource).toBe('auto');
    const title = s.fake.aiRequests.find((r) => r.kind === 'title')!;
    expect(title.system).toBe('你是一个智能总结助手');
    expect(title.user).toMatch(/^以下是智能总结的内容：\n\n### Decisions[\s\S]*不要换行。英语$/);
  });

  it('with automatic summary off starts none, but a meeting recording gets the meeting minutes', async () => {
    const minutes = (await s.w.summary.listVisibleSummaryTemplates())[0]!;
    const lecture = (await s.w.summary.listVisibleSummaryTemplates())[1]!;
    changeSettings({ autoSummaryEnabled: false, defaultTemplateId: lecture.id });
    const plain = await fileWithTranscript(s.w, LINES);
    transcriptionSucceeded(s.w, plain.fileId, plain.resultVersion);
    await until(() => logged('auto-trigger.skipped') && logged('reason=autoSummaryDisabled'));
    const meeting = await fileWithTranscript(s.w, LINES);
    transcriptionSucceeded(s.w, meeting.fileId, meeting.resultVersion, { triggerSource: 'meetingRecordingCompleted' });
    await until(async () => !!(await summaryOf(meeting.fileId)), 'the meeting summary');
    expect(await templateOfTask(meeting.fileId)).toBe(minutes.id);
    expect((await s.w.tasks.latestOfFile(meeting.fileId))!.triggerSource).toBe('meetingRecordingCompleted');
    expect(await s.w.tasks.latestOfFile(plain.fileId)).toBeUndefined();
  });

  it('a meeting recording falls back to the file\u2019s, then the default template when the minutes are deleted', async () => {
    const [minutes, lecture, podcast] = await s.w.summary.listVisibleSummaryTemplates();
    await s.w.summary.softDeleteSummaryTemplate(minutes!.id);
    changeSettings({ defaultTemplateId: lecture!.id });
    const own = await fileWithTranscript(s.w, LINES);
    await s.w.summary.saveFileSummaryParams({ fileId: own.fileId, params: { mode: 'cloud', templateId: podcast!.id, aiTitleEnabled: false } });
    const other = await fileWithTranscript(s.w, LINES);
    for (const f of [own, other]) transcriptionSucceeded(s.w, f.fileId, f.resultVersion, { triggerSource: 'meetingRecordingCompleted' });
    await until(async () => !!(await summaryOf(own.fileId)) && !!(await summaryOf(other.fileId)), 'both summaries');
    expect([await templateOfTask(own.fileId), await templateOfTask(other.fileId)]).toEqual([podcast!.id, lecture!.id]);
  });

  it('gives no AI title to a file renamed by hand, nor for an older summary version', async () => {
    changeSettings({ autoSummaryEnabled: true, aiTitleEnabled: true });
    const renamed = await fileWithTranscript(s.w, LINES, { title: 'My own name', titleModifiedByUser: true });
    transcriptionSucceeded(s.w, renamed.fileId, renamed.resultVersion);
    await until(() => logged('reason=titleManuallyModified'));
    expect((await s.w.files.loadFileMeta(renamed.fileId))!.title).toBe('My own name');

    const file = await fileWithTranscript(s.w, LINES, { title: 'Original' });
    changeSettings({ autoSummaryEnabled: true, aiTitleEnabled: false });
    transcriptionSucceeded(s.w, file.fileId, file.resultVersion);
    await until(async () => (await summaryOf(file.fileId))?.resultVersion === 1);
    await s.w.summary.editSummary({ fileId: file.fileId, summaryText: 'Edited' });
    changeSettings({ autoSummaryEnabled: true, aiTitleEnabled: true });
    s.w.buses.summary.publish(
      'domain:summary-succeeded',
      { fileId: file.fileId, taskId: 't', mode: 'cloud', status: 'succeeded', resultVersion: 1, changedFields: ['status', 'result'] },
      { aggregateId: 'summary:' + file.fileId, version: 1 },
    );
    await until(() => logged('reason=summaryUnavailable') && logged('eventVersion=1 storedVersion=2'));
    expect(s.fake.aiCount('title')).toBe(0);
    expect((await s.w.files.loadFileMeta(file.fileId))!.title).toBe('Original');
  });
});

describe('the notification', () => {
  it('tells of a finished or empty transcription when switched on, in the interface language', async () => {
    writeTranscriptionSettings({ transcriptionCompleteNotificationEnabled: true });
    const { fileId, resultVersion } = await fileWithTranscript(s.w, LINES, { title: 'Q3 <b>review</b> & plan' });
    transcriptionSucceeded(s.w, fileId, resultVersion, { fileTitle: '  Q3 <b>review</b> & plan ' });
    await until(() => s.w.notifications.length === 1);
    expect(s.w.notifications[0]).toEqual({
      title: 'Transcription Completed',
      body: 'Your transcription for "Q3 <b>review</b> & plan" is ready.',
      extra: { fileId, kind: 'transcriptionComplete', taskId: 'tr-' + fileId },
    });
    s.w.language.value = 'zh';
    s.w.buses.transcription.publish(
      'domain:transcription-empty',
      { fileId, taskId: 'tr-2', mode: 'cloud', status: 'empty', triggerSource: 'recordingCompleted', resultVersion: 2, changedFields: ['status', 'result'] },
      { aggregateId: 'transcription:' + fileId, version: Date.now() },
    );
    await until(() => s.w.notifications.length === 2);
    expect(s.w.notifications[1]).toMatchObject({ title: '转写完成', body: '「Q3 <b>review</b> & plan」的转写已完成' });
  });

  it('stays quiet when switched off', async () => {
    const { fileId, resultVersion } = await fileWithTranscript(s.w, LINES);
    transcriptionSucceeded(s.w, fileId, resultVersion, { fileTitle: 'x' });
    writeTranscriptionSettings({ transcriptionCompleteNotificationEnabled: true });
    transcriptionSucceeded(s.w, fileId, resultVersion, { fileTitle: 'y' });
    await until(() => s.w.notifications.length === 1);
    expect(s.w.notifications.map((n) => n.body)).toEqual(['Your transcription for "y" is ready.']);
  });
});

describe('failure facts and their toasts', () => {
  const failed = (fileId: number, extra: Record<string, unknown>) =>
    s.w.buses.summary.publish(
      'domain:summary-failed',
      { fileId, taskId: 't', mode: 'cloud', status: 'failed', changedFields: ['status'], ...extra } as never,
      { aggregateId: 'summary:' + fileId, version: Date.now() },
    );

  it('reports real failures only', () => {
    failed(1, { errorCode: 'runtimeError', reason: 'runtimeError' });
    failed(1, { errorCode: 'taskAlreadyRunning', reason: 'taskAlreadyRunning' });
    failed(1, { status: 'cancelled', errorCode: 'cancelled' });
    failed(1, { status: 'idle', errorCode: 'appBootstrap', changedFields: ['repaired'] });
    s.w.buses.transcription.publish('domain:transcription-create-blocked', { errorCode: 'localModelMissing', fileId: 2, reason: 'localModelMissing', status: 'failed' }, {});
    s.w.buses.transcription.publish('domain:transcription-create-blocked', { errorCode: 'fileUnavailable', fileId: 2, reason: 'fileUnavailable', status: 'failed' }, {});
    expect(s.w.reportedFacts.map((f) => [f.kind, f.fileId, f.reason, f.source])).toEqual([
      ['summary', 1, 'runtimeError', 'domainEvent'],
      ['transcription', 2, 'fileUnavailable', 'domainEvent'],
    ]);
  });

  it('shows a toast once, and only for the file being viewed', () => {
    const shown = new ShownFacts();
    const toasts: string[] = [];
    s.w.facts.subscribe((fact) => {
      if (shown.take(fact, s.w.facts.viewedFileId())) toasts.push(toastOf(fact).key + ' ' + toastOf(fact).textKey);
    });
    failed(7, { errorCode: 'runtimeError' });
    const release = s.w.facts.registerViewedFile(8);
    const event = failed(8, { errorCode: 'runtimeError' });
    s.w.buses.summary.publishRecord(event);
    release();
    failed(8, { errorCode: 'runtimeError' });
    expect(toasts).toEqual([`ai-failure:${event.eventId} aiSummaryFailureToast`]);
  });

  it('keeps the last 200 shown ids', () => {
    const shown = new ShownFacts();
    const fact = (i: number) => ({ factId: 'f' + i, fileId: 1, kind: 'summary' as const, reason: 'x', source: 'domainEvent' as const });
    for (let i = 0; i < 201; i++) expect(shown.take(fact(i), 1)).toBe(true);
    expect(shown.take(fact(200), 1)).toBe(false);
    expect(shown.take(fact(0), 1)).toBe(true);
  });
});

describe('a finished meeting recording', () => {
  it('is transcribed with the default parameters, marked as a meeting recording', async () => {
    const fileId = await s.w.files.createRecordedFile({ title: 'Call', url: 'audio/c.wav', duration: 120 });
    s.w.buses.file.publish(MeetingRecordingEventType.COMPLETED, { fileId }, {});
    await until(() => logged('[client-automation] meeting recording summary flow failed: Local transcription model is missing'));
    expect(s.w.reportedFacts.map((f) => [f.kind, f.fileId, f.reason, f.source])).toEqual([['transcription', fileId, 'Local transcription model is missing', 'runtimeException']]);
    writeTranscriptionSettings({ defaultMode: 'cloud' });
    await expect(s.w.automation.transcribeMeetingRecording(fileId)).rejects.toThrow('Cloud transcription adapter has not been configured');
    expect(logged('trigger=meetingRecordingCompleted requestedMode=cloud')).toBe(true);
    await expect(s.w.automation.transcribeMeetingRecording(4242)).rejects.toThrow('Meeting recording file is unavailable');
  });
});
