// Transcription in the real program under Xvfb: a library recording of
// tone bursts goes through the real converter and the tone back end of the
// engine into a stored transcript, a run that the program's end interrupts
// is repaired at the next start, the same recording goes to the fake
// account service as an MP3 and comes back as a cloud transcript, and a
// model is downloaded from it.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAccountService } from '../fakes/account-service.mjs';
import { appDataDir, programWithEngineSwitchesPath, startProgram, until, waitForPageReady } from './webdriver.mjs';

const MODEL = 'ggml-small';

// A downloaded model whose manifest picks the tone back end, and a 44.1 kHz
// stereo recording of a 250 Hz and a 350 Hz burst ("alpha", "bravo").
function seedLibrary(dataDir) {
  const modelDir = join(dataDir, 'models', 'transcription', MODEL);
  mkdirSync(modelDir, { recursive: true });
  writeFileSync(join(modelDir, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
  const audio = join(dataDir, 'audio');
  mkdirSync(audio, { recursive: true });
  const burst = (name, hz) => {
    const file = join(audio, name);
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', file, 'synth', '0.6', 'sine', String(hz), 'pad', '0.4', '0.6']);
    return file;
  };
  execFileSync('sox', [burst('a.wav', 250), burst('b.wav', 350), join(audio, 'tones.wav')]);
}

const addRecording = (session) =>
  session.executeAsync(
    `return await window.__tavroAutomation.ports.fileCommandPort.createRecordedFile({ title: 'tones', url: 'audio/tones.wav', duration: 3.2, size: 1 })`,
  );

// Starts the transcription of a library file through the window's own
// transcription port: main-page's service, or another window's proxy.
const LOCAL = { mode: 'local', languageMode: 'manual', language: 'en', model: MODEL };
const createFromRecording = (session, fileId, params = LOCAL) =>
  session.executeAsync(
    `return await window.__tavroAutomation.ports.transcriptionCommandPort.createFromRecording({
      fileId: arguments[0], audioDurationMinutes: 3.2 / 60, params: arguments[1],
    })`,
    [fileId, params],
  );

// Adds the recording to the library and starts its transcription; answers
// the file id and the create reply.
const createTask = async (session, params = LOCAL) => {
  const fileId = await addRecording(session);
  return { fileId, reply: await createFromRecording(session, fileId, params) };
};

const waitForStatus = (session, fileId, status, timeoutMs) =>
  session.waitFor(
    `return window.__tavroAutomation.ports.transcriptionCommandPort.getTranscriptionSnapshot()
       .then((s) => window.__snapshot = s), window.__snapshot?.taskByFileId?.[${fileId}]?.status === '${status}'`,
    { timeoutMs },
  );

const taskOf = (session, fileId) =>
  session.executeAsync(`return (await window.__tavroAutomation.ports.transcriptionCommandPort.getTranscriptionSnapshot()).taskByFileId[${fileId}] ?? null`);

const sql = (db, query) => execFileSync('sqlite3', ['-json', db, query], { encoding: 'utf8' }).trim();

// The program's service settings pointing at the fake account service
// (the configuration folder beside the data folder of the harness home).
const configSeed = (service) => (dataDir) => {
  const dir = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'service-settings.json'), JSON.stringify({ accountBaseUrl: service.baseUrl, accountIv: service.iv }));
};

describe('local transcription in the program', () => {
  const programs = [];
  const start = async (options) => {
    const program = await startProgram(options);
    programs.push(program);
    await waitForPageReady(program.session);
    return program;
  };
  after(async () => {
    for (const p of programs) await p.stop();
  });

  it('converts a recording to 16 kHz mono and stores the engine words as its transcript', async () => {
    const program = await start({ seed: seedLibrary });
    const { session } = program;
    const { fileId, reply } = await createTask(session);
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await waitForStatus(session, fileId, 'succeeded', 60000);
    const dataDir = appDataDir(program.home);
    const converted = join(dataDir, 'audio', 'transcoded', `${fileId}.local-16k-mono.wav`);
    const soxi = (flag) => execFileSync('soxi', [flag, converted], { encoding: 'utf8' }).trim();
    assert.deepEqual([soxi('-r'), soxi('-c'), soxi('-b')], ['16000', '1', '16']);
    const [row] = JSON.parse(sql(join(dataDir, 'tavro.db'), `SELECT taskId, resultVersion, segmentsJson FROM transcription_results WHERE fileId = ${fileId}`));
    assert.equal(row.taskId, reply.task.id);
    assert.equal(row.resultVersion, 1);
    const words = JSON.parse(row.segmentsJson).map((s) => s.text).join(' ');
    assert.match(words, /alpha/);
    assert.match(words, /bravo/);
  });

  it('takes a transcription asked from the settings window through main-page\u2019s handler and its payload check', async () => {
    const program = await start({ seed: seedLibrary });
    const { session } = program;
    const mainHandle = await session.windowHandle();
    const fileId = await addRecording(session);
    await session.executeAsync(`await window.__tavroAutomation.openSettingWindow();`);
    const settingHandle = await until('the settings window', async () => (await session.windowHandles()).find((h) => h !== mainHandle));
    await session.switchToWindow(settingHandle);
    await session.waitFor(`return !!window.__tavroAutomation?.ports?.transcriptionCommandPort`);
    assert.equal(await session.execute('return window.__KARVO_INTERNALS__.label'), 'setting-main-page');
    // The raw request with a file id that is no number: refused by main-page's check, no task.
    const refused = await session.executeAsync(
      `return await window.__tavroAutomation.ports.bridge.request('main-page', 'transcription:create-from-recording',
         { fileId: String(arguments[0]), params: arguments[1] })`,
      [fileId, LOCAL],
    );
    assert.deepEqual(refused, { ok: false, error: { code: 'TRANSCRIPTION_CMD_ERROR', message: 'Invalid createFromRecording payload' } });
    const reply = await createFromRecording(session, fileId);
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await waitForStatus(session, fileId, 'succeeded', 60000);
    await session.switchToWindow(mainHandle);
    const tasks = JSON.parse(sql(join(appDataDir(program.home), 'tavro.db'), `SELECT id FROM transcription_tasks WHERE fileId = ${fileId}`) || '[]');
    assert.deepEqual(tasks.map((t) => t.id), [reply.task.id]);
    const [row] = JSON.parse(sql(join(appDataDir(program.home), 'tavro.db'), `SELECT taskId, segmentsJson FROM transcription_results WHERE fileId = ${fileId}`));
    assert.equal(row.taskId, reply.task.id);
    assert.match(JSON.parse(row.segmentsJson).map((s) => s.text).join(' '), /alpha/);
  });

  it('reads a task the program\u2019s end interrupted as lost at the next start', async () => {
    const first = await start({
      seed: seedLibrary,
      program: programWithEngineSwitchesPath,
      extraEnv: { VANTOR_TEST_RUN_DELAY_MS: '60000' },
    });
    const { fileId, reply } = await createTask(first.session);
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await waitForStatus(first.session, fileId, 'transcribing', 30000);
    const pid = first.pid();
    assert.ok(pid, 'the program runs');
    process.kill(pid, 'SIGKILL');
    const kept = mkdtempSync(join(tmpdir(), 'tavro-kept-'));
    try {
      // The data folder as the killed program left it, once it is gone.
      for (const deadline = Date.now() + 10000; existsSync(`/proc/${pid}/exe`); ) {
        if (Date.now() > deadline) throw new Error('the killed program did not end');
        await new Promise((r) => setImmediate(r));
      }
      cpSync(appDataDir(first.home), kept, { recursive: true });
      const second = await start({ seed: (dataDir) => cpSync(kept, dataDir, { recursive: true }) });
      await waitForStatus(second.session, fileId, 'lost', 30000);
      const task = await taskOf(second.session, fileId);
      assert.equal(task.errorCode, 'runtimeLost');
      assert.equal(task.id, reply.task.id);
    } finally {
      rmSync(kept, { recursive: true, force: true });
    }
  });

  // Signs in with an email code through the page's account client and
  // hands the session's token to it.
  const signIn = async (session, service) => {
    const email = 'ana@example.test';
    await session.executeAsync(`
      const sent = await window.__tavroAutomation.ports.accountClient.postEncrypted('email/send_code', { email: '${email}', scene: 'sign_in' });
      if (!sent.ok) throw new Error(JSON.stringify(sent));
    `);
    const code = service.emailCode(email, 'sign_in');
    assert.ok(code, 'a code was sent');
    await session.executeAsync(`
      const client = window.__tavroAutomation.ports.accountClient;
      const r = await client.postEncrypted('sign_in', { provider: 'email', provider_email: '${email}', email_code: '${code}', device_uuid: 'dev-1' });
      if (!r.ok) throw new Error(JSON.stringify(r));
      const d = r.data;
      client.setAuthContextProvider(() => ({ accessToken: d.access_token, deviceId: d.device_id, deviceUuid: d.device_uuid, traceId: d.trace_id, userId: d.user_id }));
    `);
  };

  // An archive of the tone model with 96 KiB of stored random bytes beside
  // it, so that it streams in several chunks.
  const modelArchive = (work) => {
    writeFileSync(join(work, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
    writeFileSync(join(work, 'pad.dat'), randomBytes(96 * 1024));
    execFileSync('zip', ['-q', '-0', '-j', join(work, 'm.zip'), join(work, `${MODEL}.bin`), join(work, 'pad.dat')]);
    return readFileSync(join(work, 'm.zip'));
  };

  it('uploads an MP3 of the recording to the account service and stores the cloud transcript', async () => {
    const service = await startAccountService();
    try {
      service.transcription = {
        pollsBeforeDone: 1, status: 'succeeded', errorMessage: '',
        segments: [{ id: 'c1', start: 0, end: 1.2, text: ' words  from the cloud ', speaker: 0, speakerName: 'Ana' }],
      };
      const program = await start({ seed: (dataDir) => (seedLibrary(dataDir), configSeed(service)(dataDir)) });
      const { session } = program;
      const email = 'cloud.user@example.test';
      // A session the program keeps (its user starts the task and is polled for).
      await session.executeAsync(`
        const auth = window.__tavroAutomation.ports.authCommands;
        const sent = await auth.sendEmailCode({ email: '${email}', scene: 'sign_in' });
        if (!sent.ok) throw new Error(JSON.stringify(sent));
      `);
      const signedIn = await session.executeAsync(
        `return await window.__tavroAutomation.ports.authCommands.signIn({ provider: 'email', email: '${email}', emailCode: arguments[0] })`,
        [service.emailCode(email, 'sign_in')],
      );
      assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
      try {
        const { fileId, reply } = await createTask(session, { mode: 'cloud', languageMode: 'manual', language: 'en', model: '' });
        assert.equal(reply.ok, true, JSON.stringify(reply));
        await waitForStatus(session, fileId, 'succeeded', 60000);
        const [upload] = service.submissions;
        assert.equal(upload.fileName, `${fileId}.mp3`);
        assert.equal(upload.mimeType, 'audio/mpeg');
        assert.deepEqual(upload.params, { lang: 'en', audio_duration: 3.2 });
        const dataDir = appDataDir(program.home);
        const mp3 = join(dataDir, 'audio', 'transcoded', `${fileId}.mp3`);
        assert.deepEqual(readFileSync(mp3), upload.bytes);
        const probe = (entry) => execFileSync('ffprobe', ['-v', 'error', '-show_entries', entry, '-of', 'csv=p=0', mp3], { encoding: 'utf8' }).trim();
        assert.equal(probe('format=format_name'), 'mp3');
        assert.ok(Math.abs(Number(probe('format=duration')) - 3.2) < 0.2, probe('format=duration'));
        const [row] = JSON.parse(sql(join(dataDir, 'tavro.db'), `SELECT taskId, mode, language, segmentsJson FROM transcription_results WHERE fileId = ${fileId}`));
        assert.deepEqual([row.taskId, row.mode, row.language], [reply.task.id, 'cloud', 'en']);
        assert.deepEqual(JSON.parse(row.segmentsJson).map((s) => [s.text, s.speakerName]), [['words from the cloud', 'Ana']]);
        const task = await taskOf(session, fileId);
        assert.equal(task.initiatorUserId, signedIn.data.session.userId);
      } finally {
        // The session's item in the test keyring.
        execFileSync('secret-tool', ['clear', 'application', 'com.brantoric.tavrodesktop', 'data-folder', appDataDir(program.home), 'item', 'tavro.auth.session.v2']);
      }
    } finally {
      await service.close();
    }
  });

  const modelRow = (session) => session.execute(`return window.__tavroAutomation.getState().transcription.localModelDownloadsById['${MODEL}'] ?? null`);

  it('downloads a model streamed by the account service, with progress, and makes it the default', async () => {
    const service = await startAccountService();
    const work = mkdtempSync(join(tmpdir(), 'tavro-model-'));
    try {
      service.addModel('whisper', `${MODEL}-nomlmodelc.zip`, modelArchive(work));
      service.modelStream = { chunkBytes: 16 * 1024, pauseMs: 300 };
      const program = await start({ seed: configSeed(service) });
      const { session } = program;
      await signIn(session, service);
      await session.execute(`
        window.__progress = [];
        window.__KARVO_INTERNALS__.listen('model-download-progress', (p) => window.__progress.push(p.progress));
      `);
      await session.executeAsync(`await window.__tavroAutomation.ports.transcriptionCommandPort.downloadLocalModel({ modelId: '${MODEL}' })`);
      await session.waitFor(`return window.__tavroAutomation.getState().transcription.localModelDownloadsById['${MODEL}']?.status === 'downloaded'`, {
        timeoutMs: 30000,
      });
      const progress = await session.execute('return window.__progress');
      assert.ok(progress.length >= 2, JSON.stringify(progress));
      assert.ok(progress.some((p) => p > 0 && p < 1), JSON.stringify(progress));
      const settings = await session.execute(`return window.__tavroAutomation.ports.transcriptionSettings.getSnapshot()`);
      assert.deepEqual([settings.defaultMode, settings.defaultModel, settings.realtimeTranscriptionModel], ['local', MODEL, MODEL]);
      const asked = service.requests.filter((r) => r.path === 'download_models');
      assert.equal(asked.length, 1);
      assert.deepEqual(asked[0].body, { type: 'whisper', name: `${MODEL}-nomlmodelc.zip` });
      assert.match(String(asked[0].headers.authorization), /^Bearer at-/);
      assert.ok(existsSync(join(appDataDir(program.home), 'models', 'transcription', MODEL, `${MODEL}.bin`)));
    } finally {
      rmSync(work, { recursive: true, force: true });
      await service.close();
    }
  });

  it('cancels a held download and leaves no model', async () => {
    const service = await startAccountService();
    const work = mkdtempSync(join(tmpdir(), 'tavro-model-'));
    try {
      service.addModel('whisper', `${MODEL}-nomlmodelc.zip`, modelArchive(work));
      service.modelStream = { chunkBytes: 16 * 1024, hold: true };
      const program = await start({ seed: configSeed(service) });
      const { session } = program;
      await signIn(session, service);
      await session.executeAsync(`await window.__tavroAutomation.ports.transcriptionCommandPort.downloadLocalModel({ modelId: '${MODEL}' })`);
      for (const deadline = Date.now() + 15000; service.requests.filter((r) => r.path === 'download_models').length === 0; ) {
        if (Date.now() > deadline) throw new Error('the download was not asked for');
        await new Promise((r) => setImmediate(r));
      }
      assert.equal((await modelRow(session)).status, 'downloading');
      await session.executeAsync(`await window.__tavroAutomation.ports.transcriptionCommandPort.cancelLocalModelDownload({ modelId: '${MODEL}' })`);
      await session.waitFor(`return window.__tavroAutomation.getState().transcription.localModelDownloadsById['${MODEL}']?.status === 'notDownloaded'`);
      const rows = await session.executeAsync(`return window.__tavroAutomation.ports.transcriptionCommandPort.listDownloadableLocalModels({})`);
      assert.equal(rows.find((r) => r.id === MODEL).status, 'notDownloaded');
      const settings = await session.execute(`return window.__tavroAutomation.ports.transcriptionSettings.getSnapshot()`);
      assert.equal(settings.defaultModel, '');
      assert.equal(existsSync(join(appDataDir(program.home), 'models', 'transcription', MODEL, `${MODEL}.bin`)), false);
    } finally {
      rmSync(work, { recursive: true, force: true });
      await service.close();
    }
  });
});
