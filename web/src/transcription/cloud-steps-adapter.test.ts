import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudClock, CloudTranscriptionApi, PollAnswer, SubmitInput } from '../cloud';
import { nodeAppDataFiles, type NodeAppDataFiles } from '../files/testing/node-app-data-files';
import { cloudStepsApi } from './cloud-steps-adapter';
import { fileRef, serviceFixture, until, type ServiceFixture } from './testing/service-fixture';
import type { CreateInput, TaskRecord } from './types';

// The cloud steps of the cloud module driven by the transcription service
// over real SQLite: the account service's adapter answers from a script and
// the poll timers fire when the test says so.
let f: ServiceFixture;
let files: NodeAppDataFiles;
let submits: SubmitInput[];
let polls: Array<PollAnswer | Promise<PollAnswer>>;
let timers: Array<{ fn: () => void }>;

const clock: CloudClock = {
  now: () => Date.now(),
  setTimeout: (fn) => {
    const timer = { fn };
    timers.push(timer);
    return timer;
  },
  clearTimeout: (timer) => void (timers = timers.filter((t) => t !== timer)),
  sleep: async () => {},
};
const api: CloudTranscriptionApi = {
  submit: async (input) => (submits.push(input), { ok: true, serverTaskId: 'req-1' }),
  poll: async () => (await polls.shift()) ?? { ok: true, status: 'processing', progress: 0.5 },
};
const log = { info: () => {}, warn: () => {}, debug: () => {} };
const fireTimer = () => timers.shift()!.fn();
// Turns of the event loop enough for the steps' database work (synchronous
// SQLite behind promises) to be done.
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

beforeEach(async () => {
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  localStorage.clear();
  submits = [];
  polls = [];
  timers = [];
  files = nodeAppDataFiles();
  mkdirSync(join(files.root, 'audio/transcoded'), { recursive: true });
  writeFileSync(join(files.root, 'audio/transcoded/1.mp3'), Buffer.from('ID3 mp3 bytes'));
  f = await serviceFixture(undefined, { cloudApi: cloudStepsApi(api, { files, log, clock }) });
  f.files.set(1, fileRef(1, { title: 'Standup', duration: 90 }));
});
afterEach(() => {
  f.close();
  files.cleanUp();
  vi.restoreAllMocks();
});

const cloud: CreateInput = { fileId: 1, triggerSource: 'modeSwitch', params: { mode: 'cloud', languageMode: 'manual', language: 'ja', model: 'ggml-small' } };
const taskEvents = () => f.events.map((e) => [e.eventType.replace('domain:transcription-', ''), (e.payload as { changedFields?: string[] }).changedFields]);
const onlyTask = async () => (await f.db.port.select('SELECT id FROM transcription_tasks')).map((r) => String(r.id));

describe('the cloud branch of the transcription service', () => {
  it('uploads the MP3, polls until the service is done and stores the transcript', async () => {
    const reply = await f.service.retranscribe(cloud);
    if (!reply.ok) throw new Error(reply.reason);
    expect(reply.task).toMatchObject({ mode: 'cloud', status: 'queued', triggerSource: 'modeSwitch', initiatorUserId: 42, params: { mode: 'cloud', language: 'ja', model: '' } });
    await until(() => timers.length === 1);
    expect(submits).toEqual([
      expect.objectContaining({ language: 'ja', audioDurationMinutes: 1.5, userId: 42, upload: expect.objectContaining({ fileName: '1.mp3', mimeType: 'audio/mpeg', traceId: reply.task.id }) }),
    ]);
    expect(new TextDecoder().decode(submits[0]!.upload.bytes)).toBe('ID3 mp3 bytes');
    expect(await f.tasks.get(reply.task.id)).toMatchObject({ status: 'processing', progress: 0.3, serverTaskId: 'req-1' });
    fireTimer();
    await until(() => timers.length === 1);
    polls.push({ ok: true, status: 'succeeded', segments: [{ id: 'a', start: 0, end: 1, text: ' from  the cloud ', speaker: 0, speakerName: '' }] });
    fireTimer();
    await until(async () => (await f.tasks.get(reply.task.id))?.status === 'succeeded');
    expect(await f.results.get(1)).toMatchObject({ taskId: reply.task.id, mode: 'cloud', language: 'ja', preview: 'from the cloud', resultVersion: 1 });
    expect(taskEvents()).toEqual([
      ['task-created', ['task']],
      ['status-changed', ['status', 'serverTaskId']],
      ['status-changed', ['status', 'progress']],
      ['succeeded', ['status', 'result']],
    ]);
    expect(f.events.at(-1)!.payload).toMatchObject({ fileTitle: 'Standup', resultVersion: 1, triggerSource: 'modeSwitch' });
    // The file keeps its local model for a later switch back.
    await f.service.saveFileParams({ fileId: 1, params: { mode: 'local', languageMode: 'default', model: 'ggml-small' } });
    expect((await f.service.saveFileParams({ fileId: 1, params: { mode: 'cloud', languageMode: 'default', model: '' } })).model).toBe('ggml-small');
  });

  it('fails the task with the service’s message when it reports a failure', async () => {
    polls.push({ ok: false, reason: 'failed', message: 'audio too short' });
    const reply = await f.service.retranscribe(cloud);
    await until(() => timers.length === 1);
    fireTimer();
    await until(async () => (await f.tasks.get(reply.ok ? reply.task.id : ''))?.status === 'failed');
    expect(f.events.at(-1)).toMatchObject({ eventType: 'domain:transcription-failed', payload: { errorCode: 'failed', message: 'audio too short' } });
  });

  it('stores nothing for a file deleted while a status call was out', async () => {
    let answer!: (a: PollAnswer) => void;
    polls.push(new Promise<PollAnswer>((r) => (answer = r)));
    await f.service.retranscribe(cloud);
    await until(() => timers.length === 1);
    fireTimer();
    await until(() => answer !== undefined);
    await f.service.deleteForFile(1);
    answer({ ok: true, status: 'succeeded', segments: [{ id: 'a', start: 0, end: 1, text: 'late', speaker: 0, speakerName: '' }] });
    await settle();
    expect(await f.db.port.select('SELECT fileId FROM transcription_results')).toEqual([]);
    expect(await onlyTask()).toEqual([]);
    expect(timers).toEqual([]);
  });

  it('cancels a polled task at sign-out, clearing its timer and dropping the answer still out', async () => {
    const first = await f.service.retranscribe(cloud);
    const second = await f.service.retranscribe({ ...cloud, fileId: 1 });
    await until(() => timers.length === 2);
    let answer!: (a: PollAnswer) => void;
    polls.push(new Promise<PollAnswer>((r) => (answer = r)));
    fireTimer();
    await until(() => answer !== undefined);
    await f.service.stopRuntimeForLogout({ userId: 42 });
    expect(timers).toEqual([]);
    answer({ ok: true, status: 'succeeded', segments: [{ id: 'a', start: 0, end: 1, text: 'late', speaker: 0, speakerName: '' }] });
    for (const reply of [first, second])
      expect(await f.tasks.get(reply.ok ? reply.task.id : '')).toMatchObject({ status: 'cancelled', errorCode: 'cancelled' });
    await settle();
    expect(await f.results.get(1)).toBeUndefined();
  });
});

describe('recovery of cloud tasks at start-up', () => {
  const insert = (id: string, serverTaskId: string | undefined, initiatorUserId: number) => {
    const now = Date.now();
    const task: TaskRecord = {
      id, fileId: 1, mode: 'cloud', triggerSource: 'recordingCompleted', initiatorUserId, status: 'processing',
      params: { mode: 'cloud', languageMode: 'default', model: '' }, audioDurationMinutes: 1, progress: 0.5,
      ...(serverTaskId ? { serverTaskId } : {}), createdAt: now, updatedAt: now,
    };
    return f.tasks.insert(task);
  };

  it.each([
    ['a submitted task of the signed-in user is polled again', 'req-9', 42, { status: 'verified', activeUserId: 42 }, 'processing', 1],
    ['a submitted task waits while the session is deferred', 'req-9', 42, { status: 'deferred', activeUserId: 42 }, 'processing', 0],
    ['a task whose upload never finished is lost', undefined, 42, { status: 'verified', activeUserId: 42 }, 'lost', 0],
    ['another user’s task is lost', 'req-9', 7, { status: 'verified', activeUserId: 42 }, 'lost', 0],
    ['without a known session state a submitted task waits', 'req-9', 42, undefined, 'processing', 0],
  ] as const)('%s', async (_n, server, user, recovery, status, polled) => {
    await insert('c1', server, user);
    await f.service.hydrateRuntime(recovery ? { authRecovery: recovery } : {});
    const task = (await f.tasks.get('c1'))!;
    expect(task.status).toBe(status);
    expect(timers).toHaveLength(polled);
    if (status === 'lost') expect(task).toMatchObject({ errorCode: 'runtimeLost' });
    if (status === 'lost') expect(task.serverTaskId).toBeUndefined();
  });
});
