import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../settings';
import { normalizeSegments, transcriptStats } from './segments';
import { sweepDeletedFiles } from './deleted-file-sweep';
import { engineReply, fileRef, serviceFixture, until, type ServiceFixture } from './testing/service-fixture';
import type { CreateInput, TaskRecord } from './types';

let f: ServiceFixture;
beforeEach(async () => {
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  localStorage.clear();
  f = await serviceFixture();
  f.files.set(1, fileRef(1));
  f.files.set(2, fileRef(2));
});
afterEach(async () => {
  // No run of a test may go on over the closed database.
  await queueDrained();
  f.close();
  vi.restoreAllMocks();
});

const local = (fileId: number, extra: Partial<CreateInput['params']> = {}): CreateInput => ({
  fileId,
  audioDurationMinutes: 1.5,
  params: { mode: 'local', languageMode: 'manual', language: 'en', model: 'ggml-small', ...extra },
});
const statusOf = async (id: string) => (await f.tasks.get(id))?.status;
const created = async (input: CreateInput) => {
  const reply = await f.service.createFromRecording(input);
  if (!reply.ok) throw new Error(reply.reason);
  return reply.task.id;
};
// The queue's job of the task has logged the run's reply.
const runEnded = (taskId: string) =>
  f.shell.argsOf('plugin:log|log').some((a) => String(a.message).includes('local queued task finished') && String(a.message).includes(taskId));
// Every job queued so far has run.
const queueDrained = () =>
  new Promise<void>((resolve) => f.queue.enqueue({ queueTaskId: 'sentinel', taskType: 'localSummary', run: async () => resolve() }));
const eventTypes = () => f.events.map((e) => e.eventType.replace('domain:transcription-', ''));

// Holds each "vantor_process" until released; "vantor_stop" answers the
// held one as stopped.
function holdProcess() {
  const held: Array<(reply: unknown) => void> = [];
  f.engine.answer = (command) => {
    if (command === 'vantor_process') return new Promise((r) => held.push(r));
    if (command === 'vantor_stop') held.shift()?.({ success: false, data: null, diarization: null, error: 'stopped', errorCode: 'stopped' });
    return null;
  };
  return held;
}

// Holds the run's transcript write until released: the engine has handed
// the task back by then.
function holdReplace() {
  const gate: { reached: boolean; release: () => void } = { reached: false, release: () => {} };
  const replace = f.results.replace.bind(f.results);
  vi.spyOn(f.results, 'replace').mockImplementation(async (input) => {
    gate.reached = true;
    await new Promise<void>((r) => (gate.release = r));
    return replace(input);
  });
  return gate;
}

const storeEarlier = () => {
  const earlier = normalizeSegments([{ text: 'earlier' }]);
  return f.results.replace({ fileId: 1, taskId: 'old', params: { mode: 'local', languageMode: 'default', model: 'ggml-small' }, segments: earlier, speakerAliases: {}, stats: transcriptStats(earlier) });
};

describe('a local run', () => {
  it('queues, runs the engine cycle, stores version 1 and announces it in order', async () => {
    const id = await created(local(1));
    await until(async () => (await statusOf(id)) === 'succeeded');
    expect(f.engineCalls()).toEqual(['vantor_init', 'vantor_process', 'vantor_finalize']);
    expect(f.shell.argsOf('vantor_process')).toEqual([{ audioPath: '/data/audio/transcoded/1.local-16k-mono.wav' }]);
    const result = await f.results.get(1);
    expect(result).toMatchObject({ taskId: id, resultVersion: 1, preview: 'hello', language: 'en', model: 'ggml-small' });
    expect(eventTypes()).toEqual(['task-created', 'status-changed', 'succeeded']);
    expect(f.events[2]!.payload).toMatchObject({ fileId: 1, taskId: id, resultVersion: 1, fileTitle: 'File 1', changedFields: ['status', 'result'], initiatorUserId: 42 });
    expect(f.events[2]!.aggregateId).toBe('transcription:1');
    const task = (await f.tasks.get(id))!;
    expect(task).toMatchObject({ progress: 1, audioDurationMinutes: 1.5, triggerSource: 'recordingCompleted' });
    expect(task.queueTaskId).toMatch(new RegExp(`^queue-localTranscription-1-${id}-\\d+$`));
    expect(id).toMatch(/^tr-1-\d+-[0-9a-f-]{36}$/);
  });

  it('runs two transcriptions one after the other with a summary job queued between them', async () => {
    const held = holdProcess();
    const order: string[] = [];
    const a = await created(local(1));
    f.queue.enqueue({ queueTaskId: 'sum', taskType: 'localSummary', run: async () => void order.push('summary') });
    const b = await created(local(2));
    await until(() => held.length === 1);
    order.push('first engine run');
    held.shift()!(engineReply([{ text: 'one' }]));
    await until(async () => (await statusOf(a)) === 'succeeded');
    await until(() => held.length === 1);
    order.push('second engine run');
    expect(await statusOf(b)).toBe('transcribing');
    held.shift()!(engineReply([{ text: 'two' }]));
    await until(async () => (await statusOf(b)) === 'succeeded');
    expect(order).toEqual(['first engine run', 'summary', 'second engine run']);
  });

  it('gives "empty" for an engine reply of blank segments', async () => {
    f.engine.answer = (c) => (c === 'vantor_process' ? engineReply([{ text: '  ' }]) : null);
    const id = await created(local(1));
    await until(async () => (await statusOf(id)) === 'empty');
    expect(eventTypes().at(-1)).toBe('empty');
  });

  it.each([
    ['a model gone since creation', 'localModelMissing'],
    ['a file whose audio is gone since creation', 'fileUnavailable'],
    ['an invalid runtime model', 'localRuntimeResourceMissing', { success: false, data: null, diarization: null, error: null, errorCode: 'invalidModel' }],
    ['another engine failure', 'nativeFailed', { success: false, data: null, diarization: null, error: 'bad audio', errorCode: 'x' }],
  ])('fails on %s with "%s"', async (_n, code, reply?: unknown) => {
    if (reply) f.engine.answer = (c) => (c === 'vantor_process' ? reply : null);
    const id = await created(local(1));
    if (code === 'localModelMissing') f.downloaded.clear();
    if (code === 'fileUnavailable') f.files.set(1, fileRef(1, { url: '' }));
    await until(async () => (await statusOf(id)) === 'failed');
    expect((await f.tasks.get(id))!.errorCode).toBe(code);
    expect(eventTypes().at(-1)).toBe('failed');
    // The engine is reached only once the model and the audio are there,
    // and then it is always finalised.
    expect(f.engineCalls()).toEqual(reply ? ['vantor_init', 'vantor_process', 'vantor_finalize'] : []);
    expect(await f.results.get(1)).toBeUndefined();
  });

  it('ends cancelled when the engine reports that it was stopped', async () => {
    f.engine.answer = (c) => (c === 'vantor_process' ? { success: false, data: null, diarization: null, error: 'x', errorCode: 'stopped' } : null);
    const id = await created(local(1));
    await until(async () => (await statusOf(id)) === 'cancelled');
    expect((await f.tasks.get(id))!.errorCode).toBe('cancelled');
  });
});

describe('cancellation', () => {
  it('drops a queued task: the engine never sees it', async () => {
    const held = holdProcess();
    const a = await created(local(1));
    const b = await created(local(2));
    await until(() => held.length === 1);
    await f.service.cancelQueuedTask(b);
    expect(await f.tasks.get(b)).toMatchObject({ status: 'cancelled', errorCode: 'cancelled' });
    held.shift()!(engineReply([{ text: 'one' }]));
    await queueDrained();
    expect(await statusOf(a)).toBe('succeeded');
    expect(runEnded(b)).toBe(false);
    expect(f.shell.argsOf('vantor_process')).toHaveLength(1);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(0);
  });

  it('stops a running task and puts the earlier transcript back', async () => {
    const old = await storeEarlier();
    const held = holdProcess();
    const id = await created(local(1));
    await until(() => held.length === 1);
    await f.service.cancelQueuedTask(id);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(1);
    await until(() => f.engineCalls().at(-1) === 'vantor_finalize');
    await until(async () => (await f.tasks.get(id))?.status === 'cancelled');
    expect(await f.results.get(1)).toEqual(old);
  });

  it('sends no stop for a task the engine is not running', async () => {
    const held = holdProcess();
    await created(local(1));
    await until(() => held.length === 1);
    // A row that says "transcribing" for a task whose run has handed over.
    const now = Date.now();
    const other: TaskRecord = { id: 'tr-2-x', fileId: 2, mode: 'local', triggerSource: 'manualRetranscribe', status: 'transcribing', params: local(2).params as TaskRecord['params'], audioDurationMinutes: 0, progress: 0.2, createdAt: now, updatedAt: now };
    await f.tasks.insert(other);
    await f.service.cancelQueuedTask(other.id);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(0);
    expect(await statusOf(other.id)).toBe('cancelled');
    held.shift()!(engineReply([]));
  });
  it('sends no stop once the engine has handed the task back, and still undoes its transcript', async () => {
    const old = await storeEarlier();
    const gate = holdReplace();
    const id = await created(local(1));
    await until(() => gate.reached);
    await f.service.cancelQueuedTask(id);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(0);
    gate.release();
    await until(async () => (await f.tasks.get(id))?.errorCode === 'cancelled');
    await until(async () => (await f.results.get(1))?.taskId === 'old');
    expect(await f.results.get(1)).toEqual(old);
    expect(eventTypes()).not.toContain('succeeded');
  });

  it('keeps the audio from the engine when the stop comes while the engine is being set up', async () => {
    let finishInit!: () => void;
    f.engine.answer = (command) => (command === 'vantor_init' ? new Promise<null>((r) => (finishInit = () => r(null))) : engineReply([{ text: 'x' }]));
    const id = await created(local(1));
    await until(() => finishInit !== undefined);
    await f.service.cancelQueuedTask(id);
    finishInit();
    await until(() => f.engineCalls().at(-1) === 'vantor_finalize');
    expect(f.engineCalls()).toEqual(['vantor_init', 'vantor_stop', 'vantor_finalize']);
    expect(await f.tasks.get(id)).toMatchObject({ status: 'cancelled', errorCode: 'cancelled' });
    expect(await f.results.get(1)).toBeUndefined();
  });

  it('cancels every active task at sign-out, stopping only the running one', async () => {
    const held = holdProcess();
    const running = await created(local(1));
    const queued = await created(local(2));
    await until(() => held.length === 1);
    await f.service.stopRuntimeForLogout({ userId: 42 });
    expect(await Promise.all([statusOf(running), statusOf(queued)])).toEqual(['cancelled', 'cancelled']);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(1);
    await queueDrained();
    expect(f.engineCalls()).toEqual(['vantor_init', 'vantor_process', 'vantor_stop', 'vantor_finalize']);
  });
});

describe('creation refusals', () => {
  it('refuses a model that is not downloaded without writing a row', async () => {
    const reply = await f.service.createFromImport(local(1, { model: 'ggml-large-v3-turbo' }));
    expect(reply).toEqual({ ok: false, reason: 'localModelMissing' });
    expect(await f.db.port.select('SELECT * FROM transcription_tasks')).toEqual([]);
    expect(f.events.map((e) => [e.eventType, e.payload])).toEqual([
      ['domain:transcription-create-blocked', { errorCode: 'localModelMissing', fileId: 1, reason: 'localModelMissing', status: 'failed' }],
    ]);
  });

  it('refuses a file without audio and a cloud task without a cloud adapter', async () => {
    expect(await f.service.retranscribe(local(9))).toEqual({ ok: false, reason: 'fileUnavailable' });
    expect(await f.service.retranscribe({ ...local(1), params: { mode: 'cloud', languageMode: 'default', model: '' } })).toEqual({
      ok: false,
      reason: 'runtimeError',
      message: 'Cloud transcription adapter has not been configured',
    });
  });

  it.each([
    ['a missing file id', { params: {} }],
    ['no parameters', { fileId: 1 }],
    ['an unknown trigger', { fileId: 1, params: {}, triggerSource: 'x' }],
  ])('answers %s with the payload error', async (_n, input) => {
    await expect(f.service.createFromRecording(input as never)).rejects.toThrow('Invalid createFromRecording payload');
  });

  it('retries a file’s current task with its parameters and duration, and refuses a file without one', async () => {
    f.engine.answer = (c) => (c === 'vantor_process' ? { success: false, data: null, diarization: null, error: 'x', errorCode: 'x' } : null);
    const first = await created({ ...local(1, { language: 'de' }), triggerSource: 'importCompleted' });
    await until(async () => (await statusOf(first)) === 'failed');
    const retry = await f.service.retryTask(1);
    if (!retry.ok) throw new Error(retry.reason);
    expect(retry.task.id).not.toBe(first);
    expect(retry.task).toMatchObject({ triggerSource: 'manualRetranscribe', status: 'queued', params: { mode: 'local', languageMode: 'manual', language: 'de', model: 'ggml-small' } });
    expect((await f.tasks.get(retry.task.id))!.audioDurationMinutes).toBe(1.5);
    expect(await f.service.retryTask(2)).toEqual({ ok: false, reason: 'fileUnavailable' });
  });

  it('keeps the trigger source of a meeting recording in its events', async () => {
    await created({ ...local(1), triggerSource: 'meetingRecordingCompleted' });
    expect(f.events[0]!.payload).toMatchObject({ triggerSource: 'meetingRecordingCompleted' });
  });
});

describe('start-up repair', () => {
  const insertTask = async (id: string, fileId: number, status: 'queued' | 'transcribing') => {
    const now = Date.now();
    await f.tasks.insert({ id, fileId, mode: 'local', triggerSource: 'recordingCompleted', status, params: { mode: 'local', languageMode: 'default', model: 'ggml-small' }, audioDurationMinutes: 1, progress: 0.2, queueTaskId: 'q', createdAt: now, updatedAt: now });
  };
  const storeResult = (fileId: number, taskId: string, texts: string[]) => {
    const segments = normalizeSegments(texts.map((text) => ({ text })));
    return f.results.replace({ fileId, taskId, params: { mode: 'local', languageMode: 'default', model: 'ggml-small' }, segments, speakerAliases: {}, stats: transcriptStats(segments) });
  };

  it.each([
    ['queued, no result', 'queued', undefined, 'lost'],
    ['transcribing, its own result with text', 'transcribing', ['own', ['hi']], 'succeeded'],
    ['transcribing, its own empty result', 'transcribing', ['own', []], 'empty'],
    ['queued, an older task’s result', 'queued', ['older', ['hi']], 'lost'],
  ] as const)('%s becomes %s', async (_n, status, result, expected) => {
    await insertTask('own', 1, status);
    if (result) await storeResult(1, result[0], [...result[1]]);
    const restarted = await f.restart();
    f = restarted;
    await f.service.hydrateRuntime({ authRecovery: { status: 'verified', activeUserId: 42 } });
    const task = (await f.tasks.get('own'))!;
    expect(task.status).toBe(expected);
    expect(task.queueTaskId).toBeUndefined();
    if (expected === 'lost') {
      expect(task).toMatchObject({ errorCode: 'runtimeLost', progress: 0.2 });
      expect(f.events.map((e) => e.eventType).filter((t) => t.startsWith('domain:transcription-'))).toEqual(['domain:transcription-lost']);
      if (result) expect((await f.results.get(1))!.taskId).toBe('older');
    } else {
      expect(task.progress).toBe(1);
      expect(f.events[0]!.payload).toMatchObject({ changedFields: ['status', 'result', 'repaired'], resultVersion: 1 });
    }
  });

  it('leaves local tasks alone on a later call', async () => {
    await f.service.hydrateRuntime({});
    await insertTask('later', 1, 'queued');
    await f.service.hydrateRuntime({});
    expect(await statusOf('later')).toBe('queued');
  });
});

describe('file parameters and deletion', () => {
  it('moves a legacy local-storage record into the table', async () => {
    localStorage.setItem('tavro.transcription.file-params.v1.1', JSON.stringify({ fileId: 1, mode: 'local', languageMode: 'manual', language: ' ja ', model: 'ggml-small', updatedAt: 3 }));
    expect(await f.service.getFileParams(1)).toMatchObject({ fileId: 1, mode: 'local', languageMode: 'manual', language: 'ja', model: 'ggml-small' });
    expect(localStorage.getItem('tavro.transcription.file-params.v1.1')).toBeNull();
    expect(await f.tasks.getFileParams(1)).toBeDefined();
    expect(StorageKeys.TRANSCRIPTION_SETTINGS).toBeTruthy();
  });

  it('keeps the stored model when cloud parameters are saved', async () => {
    await f.service.saveFileParams({ fileId: 1, params: { mode: 'local', languageMode: 'default', model: 'ggml-small' } });
    expect(await f.service.saveFileParams({ fileId: 1, params: { mode: 'cloud', languageMode: 'default', model: '' } })).toMatchObject({ mode: 'cloud', model: 'ggml-small' });
  });

  it('gives a reused file id no transcript, task, parameters or converted audio after a restart', async () => {
    await f.db.port.execute("INSERT INTO files (id, title, url, createTime, updateTime) VALUES (3, 'a', 'audio/a.wav', 1, 1)");
    f.files.set(3, fileRef(3));
    const id = await created(local(3));
    await until(async () => (await statusOf(id)) === 'succeeded');
    // An older version's per-file record, and a file the library still has.
    localStorage.setItem('tavro.transcription.file-params.v1.3', JSON.stringify({ fileId: 3, mode: 'cloud', languageMode: 'manual', language: 'ja' }));
    localStorage.setItem('tavro.transcription.file-params.v1.1', JSON.stringify({ fileId: 1, mode: 'local' }));
    await f.db.port.execute("INSERT INTO files (id, title, url, createTime, updateTime) VALUES (1, 'kept', 'audio/k.wav', 1, 1)");
    // The file is deleted and its clean-up never runs (its handler failed).
    await f.db.port.execute('DELETE FROM files WHERE id = 3');
    const converted: number[] = [];
    f.shell.remove();
    f = await serviceFixture({
      db: f.db, downloaded: f.downloaded, files: f.files,
      steps: [(db) => sweepDeletedFiles(db, async (fileId) => void converted.push(fileId)).then(() => undefined)],
    });
    expect(converted).toEqual([3]);
    await f.db.port.execute("INSERT INTO files (id, title, url, createTime, updateTime) VALUES (3, 'new', 'audio/b.wav', 2, 2)");
    expect(await f.service.hydrateFile(3)).toBeUndefined();
    expect(await f.service.getFileParams(3)).toBeUndefined();
    expect((await f.service.getTranscriptionSnapshot()).taskByFileId[3]).toBeUndefined();
    expect(localStorage.getItem('tavro.transcription.file-params.v1.1')).not.toBeNull();
  });

  it('leaves no transcript of a file deleted while its run was storing one', async () => {
    await storeEarlier();
    const gate = holdReplace();
    const id = await created(local(1));
    await until(() => gate.reached);
    await f.service.deleteForFile(1);
    gate.release();
    await queueDrained();
    expect(await f.db.port.select('SELECT fileId FROM transcription_results')).toEqual([]);
    expect(await f.tasks.get(id)).toBeUndefined();
  });

  it('drops the queued task of a deleted file: the engine never sees it and it leaves no rows', async () => {
    const held = holdProcess();
    const running = await created(local(1));
    const queued = await created(local(2));
    await until(() => held.length === 1);
    await f.service.deleteForFile(2);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(0);
    held.shift()!(engineReply([{ text: 'one' }]));
    await queueDrained();
    expect(await statusOf(running)).toBe('succeeded');
    expect(runEnded(queued)).toBe(false);
    expect(f.shell.argsOf('vantor_process')).toHaveLength(1);
    expect(await f.tasks.get(queued)).toBeUndefined();
    expect(await f.results.get(2)).toBeUndefined();
  });

  it('cancels the running task of a deleted file and removes its rows', async () => {
    const held = holdProcess();
    const id = await created(local(1));
    await until(() => held.length === 1);
    await f.service.deleteForFile(1);
    expect(f.shell.argsOf('vantor_stop')).toHaveLength(1);
    await queueDrained();
    expect(f.engineCalls().at(-1)).toBe('vantor_finalize');
    expect(await f.tasks.get(id)).toBeUndefined();
    expect(await f.results.get(1)).toBeUndefined();
    expect(eventTypes()).toContain('deleted');
  });
});

describe('transcript reads and edits', () => {
  beforeEach(async () => {
    const segments = normalizeSegments([{ id: 's1', text: 'Hello  Ana', speaker: 0 }, { id: 's2', text: 'hi', speaker: 1, speakerName: 'Bo' }]);
    await f.results.replace({ fileId: 1, taskId: 't', params: { mode: 'local', languageMode: 'default', model: 'm' }, segments, speakerAliases: {}, stats: transcriptStats(segments) });
  });

  it('edits a segment, versions it and announces the edit', async () => {
    await f.service.editSegment({ fileId: 1, segmentId: 's2', text: 'hey' });
    expect(await f.service.getTranscriptForSummary(1)).toEqual({ fileId: 1, text: 'Hello Ana hey', resultVersion: 2 });
    expect(f.events.at(-1)).toMatchObject({ eventType: 'domain:transcription-result-edited', payload: { changedFields: ['segments'], resultVersion: 2 } });
  });

  it('refuses a name of more than 50 code points and writes nothing', async () => {
    expect(await f.service.editSegmentSpeaker({ fileId: 1, segmentId: 's1', sourceSpeaker: 0, targetName: 'x'.repeat(51), replaceAll: true })).toEqual({ ok: false, reason: 'nameTooLong' });
    expect((await f.results.get(1))!.resultVersion).toBe(1);
    expect(await f.service.editSegmentSpeaker({ fileId: 9, segmentId: 's1', sourceSpeaker: 0, targetName: 'x', replaceAll: true })).toEqual({ ok: false, reason: 'resultNotFound' });
  });

  it('renames a speaker through the move rule', async () => {
    await f.service.renameSpeaker({ fileId: 1, speaker: 1, speakerName: 'Cy' });
    expect((await f.results.get(1))!.speakerAliases).toEqual({ 1: 'Cy' });
    await expect(f.service.renameSpeaker({ fileId: 1, speaker: 5, speakerName: 'Cy' })).rejects.toThrow('Speaker not found: 5');
  });

  it.each([
    ['ana', [1]], ['HELLO', [1]], ['  hi ', [1]], ['Bo', []], ['', []], ['%', []],
  ])('searching %j finds %j', async (keyword, ids) => {
    expect(await f.service.searchTextIds(keyword)).toEqual(ids);
  });

  it('finds a keyword with a non-ASCII letter in another case and one with a quote', async () => {
    const segments = normalizeSegments([{ text: 'ÄPFEL und "Birnen"' }]);
    await f.results.replace({ fileId: 2, taskId: 't2', params: { mode: 'local', languageMode: 'default', model: 'm' }, segments, speakerAliases: {}, stats: { ...transcriptStats(segments), preview: '' } });
    expect(await f.service.searchTextIds('äpfel')).toEqual([2]);
    expect(await f.service.searchTextIds('"birnen"')).toEqual([2]);
  });

  it('a row whose stored segments are unreadable or no list counts as having none, and the others are still found', async () => {
    await f.db.port.execute(
      "INSERT INTO transcription_results (fileId, taskId, mode, model, segmentsJson, speakerAliasesJson, preview, generatedAt, updatedAt) VALUES (5, 't5', 'local', 'm', 'hello [not json', '{}', '', 1, 1)",
    );
    await f.db.port.execute(
      "INSERT INTO transcription_results (fileId, taskId, mode, model, segmentsJson, speakerAliasesJson, preview, generatedAt, updatedAt) VALUES (6, 't6', 'local', 'm', '{\"text\":\"hello\"}', '{}', '', 1, 1)",
    );
    expect(await f.service.searchTextIds('hello')).toEqual([1]);
  });

  it('reads the segments of a row whose preview only the database test passes ("_" is its wildcard), and not of one whose preview decides', async () => {
    const store = (fileId: number, texts: string[], preview: string) => {
      const segments = normalizeSegments(texts.map((text) => ({ text })));
      return f.results.replace({ fileId, taskId: `t${fileId}`, params: { mode: 'local', languageMode: 'default', model: 'm' }, segments, speakerAliases: {}, stats: { ...transcriptStats(segments), preview } });
    };
    await store(2, ['nothing here', 'the a_b switch'], 'axb only');
    await store(3, ['nothing at all'], 'axb only');
    await store(4, ['a_b again'], 'a_b in the preview');
    const queries: string[] = [];
    const select = f.db.port.select.bind(f.db.port);
    f.db.port.select = ((query: string, values?: unknown[]) => (queries.push(query), select(query, values))) as never;
    expect((await f.service.searchTextIds('a_b')).sort()).toEqual([2, 4]);
    // The second query asks for the rows whose previews let it down.
    expect(queries.filter((q) => q.includes('FROM transcription_results'))).toHaveLength(2);
    expect(await f.service.searchTextIds('switch')).toEqual([2]);
  });

  it('finds a keyword across a line break of an edited segment', async () => {
    await f.service.editSegment({ fileId: 1, segmentId: 's2', text: 'line one\nline two' });
    expect(await f.service.searchTextIds('one\nline')).toEqual([1]);
  });

  it('answers hydrateFile for the asked version only and checks its payload', async () => {
    expect((await f.service.hydrateFile({ fileId: 1, resultVersion: 1 }))?.resultVersion).toBe(1);
    expect(await f.service.hydrateFile({ fileId: 1, resultVersion: 2 })).toBeUndefined();
    await expect(f.service.hydrateFile({ fileId: 'x' } as never)).rejects.toThrow('Invalid hydrateFile payload');
  });
});

describe('guide preset transcript and capabilities', () => {
  it('stores the preset’s non-blank segments as the file’s transcript without a task', async () => {
    const meta = await f.service.applyGuidePresetTranscript({ fileId: 1, segments: [{ text: ' Welcome ' }, { text: '  ' }], generatedAt: 500 });
    expect(meta).toMatchObject({ fileId: 1, language: 'en', model: 'guide-preset', resultVersion: 1, generatedAt: 500, updatedAt: 500, segmentCount: 1 });
    expect(meta.taskId).toMatch(/^guide-tr-1-500-[0-9a-f-]{36}$/);
    expect(await f.db.port.select('SELECT id FROM transcription_tasks')).toEqual([]);
    expect(await f.service.getFileParams(1)).toMatchObject({ mode: 'local', languageMode: 'manual', language: 'en', model: 'guide-preset' });
    expect(f.events.map((e) => [e.eventType, e.version, e.payload])).toEqual([
      ['domain:transcription-succeeded', 500, { fileId: 1, taskId: meta.taskId, mode: 'local', status: 'succeeded', resultVersion: 1, changedFields: ['result'], source: 'guidePreset' }],
    ]);
    await expect(f.service.applyGuidePresetTranscript({ fileId: 1, segments: [{ text: ' ' }] })).rejects.toThrow('Guide preset transcript content is empty');
    await expect(f.service.applyGuidePresetTranscript({ fileId: 9, segments: [{ text: 'x' }] })).rejects.toThrow('File not readable: 9');
  });

  it('lists the languages with their English names and the downloaded models in the interface language', async () => {
    const caps = await f.service.listCapabilities({ effectiveInterfaceLanguage: 'ja' });
    expect(caps.local).toMatchObject({ available: true, models: [{ id: 'ggml-small', label: '標準モード', source: 'download' }] });
    expect(caps.local.languages.slice(0, 2)).toEqual([{ id: 'en', label: 'English' }, { id: 'zh', label: 'Chinese' }]);
    expect(caps.cloud).toMatchObject({ available: false, unavailableReason: 'cloudApiUnavailable', models: [] });
    expect(caps.cloud.languages).toHaveLength(100);
  });
});
