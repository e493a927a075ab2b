// The cloud adapters and steps against the fake account service.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startAccountService, type FakeAccountService } from '../../../tests/fakes/account-service.mjs';
import { AccountClient, type AuthContext } from '../account';
import { memoryLog, nodeHttp } from '../account/testing/node-http';
import { signInByEmail } from '../account/testing/signed-in';
import { createCloudSummaryAdapter, MISSING_OUTPUT_TEXT } from './cloud-summary';
import { CloudTranscriptionSteps, POLL_DELAY_MS, type CloudClock, type CloudTask, type CloudTaskHost } from './cloud-task-steps';
import { createCloudTranscriptionApi, readSubmitReply } from './cloud-transcription-api';
import { byteFingerprint, mimeTypeOf, uploadFileName } from './cloud-upload';
import { normalizeSegments } from './segments';

let fake: FakeAccountService;
let client: AccountClient;
let context: AuthContext;
const log = memoryLog();

beforeAll(async () => {
  fake = await startAccountService();
  client = new AccountClient({ config: { accountBaseUrl: fake.baseUrl, accountIv: fake.iv }, http: nodeHttp, acceptLanguage: () => 'en', log });
  context = await signInByEmail(client, fake, 'cloud@example.test');
  client.setAuthContextProvider(() => context);
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.transcription = { pollsBeforeDone: 1, status: 'succeeded', segments: [], errorMessage: '' };
});

const api = () => createCloudTranscriptionApi({ client, http: nodeHttp, isSupportedLanguage: (c) => ['en', 'zh', 'ja'].includes(c), log });
const upload = (fileName = 'talk.mp3') => {
  const bytes = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  return { bytes, fileName, mimeType: 'audio/mpeg', traceId: 'task-1', byteFingerprint: byteFingerprint(bytes) };
};

describe('cloud transcription adapter', () => {
  it('uploads the file and the enciphered parameters: lang "zh" by default, seconds of duration', async () => {
    const answer = await api().submit({ upload: upload('a"b.mp3'), audioDurationMinutes: 1.5, userId: context.userId });
    expect(answer).toMatchObject({ ok: true });
    const sent = fake.submissions.at(-1)!;
    expect(answer.ok && answer.serverTaskId).toBe(sent.requestId);
    expect(sent.params).toEqual({ lang: 'zh', audio_duration: 90 });
    expect(sent.fileName).toBe('a_b.mp3');
    expect(sent.mimeType).toBe('audio/mpeg');
    expect([...sent.bytes!]).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    const req = fake.requests.filter((r) => r.path === 'cloud_transcription_async_submit').at(-1)!;
    expect(req.headers['content-type']).toBe('multipart/form-data; boundary=----TavroCloudUpload' + req.nonce);
    expect(req.headers.authorization).toBe('Bearer ' + context.accessToken);
  });

  it('a supported language is sent as it is', async () => {
    await api().submit({ upload: upload(), language: 'ja', audioDurationMinutes: 2 });
    expect(fake.submissions.at(-1)!.params).toEqual({ lang: 'ja', audio_duration: 120 });
  });

  it('an expired token refreshes and repeats the upload with a new nonce', async () => {
    let refreshed = 0;
    client.setTokenRefresher(async () => (refreshed += 1) > 0);
    fake.script('cloud_transcription_async_submit', { errCode: 1004 });
    const before = fake.countOf('cloud_transcription_async_submit');
    expect(await api().submit({ upload: upload() })).toMatchObject({ ok: true });
    expect(refreshed).toBe(1);
    expect(fake.countOf('cloud_transcription_async_submit') - before).toBe(2);
  });

  const replies = [
    ['data as JSON text', 200, '{"status":"ok","data":"{\\"request_id\\":\\"r9\\"}"}', { request_id: 'r9' }],
    ['no data member', 200, '{"status":"ok","request_id":"r8"}', { status: 'ok', request_id: 'r8' }],
  ] as const;
  it.each(replies)('submit reply: %s', (_n, status, body, payload) => expect(readSubmitReply(status, 'OK', body)).toEqual(payload));

  const bad = [
    ['an HTML error page', 502, '<html>Bad gateway</html>', 'HTTP 502 Bad Gateway: <html>Bad gateway</html>'],
    ['another status', 200, '{"status":"busy"}', 'Invalid response status: busy'],
    ['a payload that is no object', 200, '{"status":"ok","data":5}', 'Invalid cloud transcription submit response payload'],
    ['a service error', 200, '{"status":"error","err_code":1007}', 'Invalid email code'],
  ] as const;
  it.each(bad)('submit reply: %s throws', (_n, status, body, message) =>
    expect(() => readSubmitReply(status, 'Bad Gateway', body)).toThrow(message),
  );

  it('a submit without request_id answers its error_message', async () => {
    fake.script('cloud_transcription_async_submit', { raw: { status: 'ok', data: { error_message: 'too long' } } });
    expect(await api().submit({ upload: upload() })).toEqual({ ok: false, reason: 'runtimeError', message: 'too long' });
  });

  it('poll: processing, then the result; "failed" and "empty" mapped', async () => {
    const submitted = await api().submit({ upload: upload() });
    if (!submitted.ok) throw new Error(submitted.message);
    fake.transcription = { pollsBeforeDone: 2, status: 'empty', segments: [{ id: 'a', start: '1', end: 2, text: ' hello \n world ', speaker: 1 }], errorMessage: '' };
    expect(await api().poll({ serverTaskId: submitted.serverTaskId })).toEqual({ ok: true, status: 'processing', progress: 0.5 });
    expect(await api().poll({ serverTaskId: submitted.serverTaskId })).toEqual({
      ok: true,
      status: 'empty',
      segments: [{ id: 'a', start: 1, end: 2, text: 'hello world', speaker: 1, speakerName: 'Speaker 2' }],
    });
    fake.transcription = { pollsBeforeDone: 0, status: 'failed', segments: [], errorMessage: 'bad audio' };
    expect(await api().poll({ serverTaskId: submitted.serverTaskId })).toEqual({ ok: false, reason: 'failed', message: 'bad audio' });
    expect(await api().poll({ serverTaskId: 'unknown' })).toMatchObject({ ok: false, reason: 'runtimeError' });
  });
});

describe('upload parts', () => {
  it('fingerprints: empty, and a known value', () => {
    expect(byteFingerprint(new Uint8Array())).toBe('len=0 sampleCount=0 fnv1a=00000000 first8= last8=');
    // FNV-1a of the single byte 0x61 is e40c292c.
    expect(byteFingerprint(new Uint8Array([0x61]))).toBe('len=1 sampleCount=1 fnv1a=e40c292c first8=61 last8=61');
  });
  it.each([
    ['a/b/rec.WAV', 'audio/wav'],
    ['x.m4a', 'audio/mp4'],
    ['x.flac', 'audio/flac'],
    ['x.mp3', 'audio/mpeg'],
    ['x', 'audio/mpeg'],
  ])('%s is %s', (path, type) => expect(mimeTypeOf(path)).toBe(type));
  it('file name: the component with a dot, else the title with .mp3', () => {
    expect(uploadFileName('cache/abc.mp3', 'Talk')).toBe('abc.mp3');
    expect(uploadFileName('cache/abc', 'Talk')).toBe('Talk.mp3');
    expect(uploadFileName('cache/abc')).toBe('abc.mp3');
  });
  it('segments: ids made unique, names and numbers filled', () => {
    expect(normalizeSegments([{ id: 'x', text: 'a' }, { id: 'x', text: 'b' }, { text: 'c', speaker: -1, start: 'n' }])).toEqual([
      { id: 'x', start: 0, end: 0, text: 'a', speaker: 0, speakerName: 'Speaker 1' },
      { id: 'x-2', start: 0, end: 0, text: 'b', speaker: 0, speakerName: 'Speaker 1' },
      { id: 'segment-3', start: 0, end: 0, text: 'c', speaker: -1, speakerName: 'Speaker 1' },
    ]);
  });
});

// The transcription service's side as a test double over a map of rows.
function hostFor(userId: number | null) {
  const tasks = new Map<string, CloudTask>();
  const events: Array<[string, string[] | boolean]> = [];
  const failed: Array<[string, string, string | undefined]> = [];
  const results: unknown[] = [];
  const repaired: string[] = [];
  const cancelled = new Set<string>();
  let next = 1;
  const host: CloudTaskHost = {
    saveFileParams: async () => {},
    createTask: async (input) => {
      const task = { ...input, id: 't' + next++ };
      tasks.set(task.id, task);
      return task;
    },
    loadTask: async (id) => tasks.get(id),
    updateTask: async (id, patch) => {
      const task = { ...tasks.get(id)!, ...patch };
      tasks.set(id, task);
      return task;
    },
    isCancelled: async (id) => cancelled.has(id),
    markFailed: async (id, code, message) => void failed.push([id, code, message]),
    writeResult: async (_t, segments) => (results.push(segments), 7),
    fileTitle: async () => 'Title',
    repairInterrupted: async (t) => void repaired.push(t.id),
    prepareMp3: async () => 'cache/rec.mp3',
    stat: async () => ({ isFile: true, size: 4 }),
    readFile: async () => new Uint8Array([9, 9, 9, 9]),
    publishCreated: () => void events.push(['created', true]),
    publishCreateBlocked: () => void events.push(['blocked', true]),
    publishStatusChanged: (_t, fields) => void events.push(['status', fields]),
    publishCompleted: (_t, empty) => void events.push([empty ? 'empty' : 'succeeded', true]),
    currentUserId: () => userId,
  };
  return { host, tasks, events, failed, results, repaired, cancelled };
}

// Timers the test fires by hand, their delays kept.
function manualClock() {
  const timers: Array<{ fn: () => void; ms: number }> = [];
  const clock: CloudClock = {
    now: () => 1000,
    setTimeout: (fn, ms) => (timers.push({ fn, ms }), timers.length - 1),
    clearTimeout: () => {},
    sleep: async () => {},
  };
  return { clock, timers };
}

describe('cloud task steps', () => {
  const waitFor = async (cond: () => boolean) => {
    for (let i = 0; i < 1000 && !cond(); i++) await new Promise((r) => setTimeout(r, 10));
    expect(cond()).toBe(true);
  };

  it('accepts, uploads, polls 3000 ms apart and stores the result', async () => {
    const h = hostFor(context.userId);
    const { clock, timers } = manualClock();
    const steps = new CloudTranscriptionSteps(h.host, api(), log, clock);
    fake.transcription = { pollsBeforeDone: 2, status: 'succeeded', segments: [{ id: '1', text: 'hi' }], errorMessage: '' };
    const accepted = await steps.createAcceptedCloudTask({ fileId: 3, title: 'T', durationSeconds: 90 }, { mode: 'cloud', languageMode: 'default' });
    expect(accepted).toMatchObject({ ok: true, task: { status: 'queued', progress: 0, initiatorUserId: context.userId, audioDurationMinutes: 1.5 } });
    await waitFor(() => timers.length === 1);
    expect(fake.submissions.at(-1)!.params).toEqual({ lang: 'zh', audio_duration: 90 });
    expect(h.tasks.get('t1')).toMatchObject({ status: 'processing', progress: 0.3 });
    timers[0]!.fn();
    await waitFor(() => timers.length === 2);
    expect(h.tasks.get('t1')).toMatchObject({ status: 'processing', progress: 0.5 });
    timers[1]!.fn();
    await waitFor(() => h.events.some(([e]) => e === 'succeeded'));
    expect(timers.map((t) => t.ms)).toEqual([POLL_DELAY_MS, POLL_DELAY_MS]);
    expect(POLL_DELAY_MS).toBe(3000);
    expect(h.results).toEqual([[{ id: '1', start: 0, end: 0, text: 'hi', speaker: 0, speakerName: 'Speaker 1' }]]);
    expect(h.tasks.get('t1')).toMatchObject({ status: 'succeeded', progress: 1 });
    expect(steps.cloudPollTimers.size).toBe(0);
  });

  it('an "empty" answer still stores its segments and publishes the empty event', async () => {
    const h = hostFor(context.userId);
    const { clock, timers } = manualClock();
    const steps = new CloudTranscriptionSteps(h.host, api(), log, clock);
    fake.transcription = { pollsBeforeDone: 1, status: 'empty', segments: [{ id: 's', text: ' … ' }], errorMessage: '' };
    await steps.createAcceptedCloudTask({ fileId: 5, durationSeconds: 30 }, { mode: 'cloud' });
    await waitFor(() => timers.length === 1);
    timers[0]!.fn();
    await waitFor(() => h.events.some(([e]) => e === 'empty'));
    expect(h.results).toEqual([[{ id: 's', start: 0, end: 0, text: '…', speaker: 0, speakerName: 'Speaker 1' }]]);
    expect(h.tasks.get('t1')).toMatchObject({ status: 'empty', progress: 1, completedAt: 1000 });
  });

  it('without an adapter the creation is blocked', async () => {
    const h = hostFor(1);
    const steps = new CloudTranscriptionSteps(h.host, undefined, log);
    expect(await steps.createAcceptedCloudTask({ fileId: 1 }, { mode: 'cloud' })).toEqual({
      ok: false,
      reason: 'runtimeError',
      message: 'Cloud transcription adapter has not been configured',
    });
    expect(h.events).toEqual([['blocked', true]]);
  });

  it('a cancelled task drops the late answer', async () => {
    const h = hostFor(context.userId);
    const { clock, timers } = manualClock();
    const steps = new CloudTranscriptionSteps(h.host, api(), log, clock);
    await steps.createAcceptedCloudTask({ fileId: 4, durationSeconds: 60 }, { mode: 'cloud' });
    await waitFor(() => timers.length === 1);
    h.cancelled.add('t1');
    fake.transcription = { pollsBeforeDone: 0, status: 'failed', segments: [], errorMessage: 'x' };
    await steps.pollCloudTask('t1');
    expect(h.failed).toEqual([]);
  });

  it('recovery: verified with its server task polls again; no server task or deferred as the rules say', async () => {
    const h = hostFor(5);
    const { clock, timers } = manualClock();
    const steps = new CloudTranscriptionSteps(h.host, api(), log, clock);
    const base = { fileId: 1, progress: 0.5, params: { mode: 'cloud' as const } };
    const withServer: CloudTask = { ...base, id: 'a', status: 'processing', serverTaskId: 'req-x', initiatorUserId: 5 };
    const noServer: CloudTask = { ...base, id: 'b', status: 'queued', initiatorUserId: 5 };
    const otherUser: CloudTask = { ...withServer, id: 'c', initiatorUserId: 6 };
    h.tasks.set('a', withServer);
    await steps.recoverCloudTaskOnBootstrap(withServer, { status: 'deferred', activeUserId: 5 });
    expect(timers).toHaveLength(0);
    await steps.recoverCloudTaskOnBootstrap(withServer, { status: 'verified', activeUserId: 5 });
    expect(h.events).toEqual([['status', ['recoveredPoll']]]);
    expect(timers).toHaveLength(1);
    await steps.recoverCloudTaskOnBootstrap(noServer, { status: 'verified', activeUserId: 5 });
    await steps.recoverCloudTaskOnBootstrap(otherUser, { status: 'verified', activeUserId: 5 });
    await steps.recoverCloudTaskOnBootstrap({ ...noServer, id: 'd' }, { status: 'deferred', activeUserId: 5 });
    expect(h.repaired).toEqual(['b', 'c', 'd']);
  });
});

describe('cloud summary adapter', () => {
  const adapter = () => createCloudSummaryAdapter({ client, log });

  it('sends the trimmed prompts and answers output_text', async () => {
    fake.summaryText = (system, user) => `${system}|${user}`;
    expect(await adapter().generate({ systemPromptText: '  sys ', userPromptText: '\nuser\n', userId: 1 })).toEqual({ ok: true, summaryText: 'sys|user' });
    expect(fake.requests.filter((r) => r.path === 'intelligent_summary').at(-1)!.body).toEqual({ system_prompt: 'sys', user_prompt: 'user' });
    expect(log.text()).toContain('[cloud-summary] http.summary.start systemPromptChars=3 userPromptChars=4');
  });

  it('an empty output is a success; a missing one a failure', async () => {
    fake.summaryText = () => '';
    expect(await adapter().generateTitle({ systemPromptText: 's', userPromptText: 'u' })).toEqual({ ok: true, summaryText: '' });
    fake.summaryText = () => undefined;
    expect(await adapter().generate({ systemPromptText: 's', userPromptText: 'u' })).toEqual({ ok: false, reason: 'runtimeError', message: MISSING_OUTPUT_TEXT });
  });

  it('a service failure answers its message', async () => {
    fake.script('intelligent_summary', { errCode: 1015 });
    expect(await adapter().generate({ systemPromptText: 's', userPromptText: 'u' })).toEqual({
      ok: false,
      reason: 'runtimeError',
      message: 'Max active devices exceeded',
    });
  });
});
