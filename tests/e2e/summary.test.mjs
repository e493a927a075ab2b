// Summaries, the guide's sample and the transcription notice in the real
// program under Xvfb: the sample recording added at the first start, a
// transcript made by the engine's tone back end summarised through the
// window shell's HTTP service against the fake account service, and the
// notice shown by python3-dbusmock's notification daemon on the private
// session bus, escaped only for a daemon that reads body markup.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startAccountService } from '../fakes/account-service.mjs';
import { appDataDir, startProgram, until, waitForPageReady } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SAMPLE_AUDIO = join(here, '..', '..', 'web', 'src', 'automation', 'guide-preset', 'guide-preset-audio.mp3');
const MODEL = 'ggml-small';
const sql = (db, query) => JSON.parse(execFileSync('sqlite3', ['-json', db, query], { encoding: 'utf8' }).trim() || '[]');

// A downloaded model whose manifest picks the tone back end, two bursts of
// audio, and the service settings pointing at the fake account service.
const seed = (service) => (dataDir) => {
  const modelDir = join(dataDir, 'models', 'transcription', MODEL);
  mkdirSync(modelDir, { recursive: true });
  writeFileSync(join(modelDir, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
  const audio = join(dataDir, 'audio');
  mkdirSync(audio, { recursive: true });
  execFileSync('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', join(audio, 'tones.wav'), 'synth', '0.6', 'sine', '250', 'pad', '0.4', '0.6']);
  const config = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'service-settings.json'), JSON.stringify({ accountBaseUrl: service.baseUrl, accountIv: service.iv }));
};

// python3-dbusmock's notification daemon on the session bus, logging each call.
async function startNotificationDaemon(capabilities) {
  const work = mkdtempSync(join(tmpdir(), 'tavro-notify-'));
  const log = join(work, 'calls.log');
  const child = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon', '-l', log, '-p', JSON.stringify({ capabilities })], {
    stdio: 'ignore',
  });
  const owned = () => {
    try {
      return execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.Notifications'], { encoding: 'utf8' }).includes('boolean true');
    } catch {
      return false;
    }
  };
  await until('the notification daemon', owned, 15000);
  const notices = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => / Notify /.test(l)) : []);
  const stop = async () => {
    const gone = new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    child.kill('SIGTERM');
    await gone;
    await until('the daemon to leave the bus', () => !owned(), 10000);
    rmSync(work, { recursive: true, force: true });
  };
  return { notices, stop };
}

// Signs in with an e-mail code through the page's own account client.
async function signIn(session, service) {
  const email = 'notes@example.test';
  await session.executeAsync(`
    const sent = await window.__tavroAutomation.ports.accountClient.postEncrypted('email/send_code', { email: '${email}', scene: 'sign_in' });
    if (!sent.ok) throw new Error(JSON.stringify(sent));
  `);
  await session.executeAsync(
    `const client = window.__tavroAutomation.ports.accountClient;
     const r = await client.postEncrypted('sign_in', { provider: 'email', provider_email: arguments[0], email_code: arguments[1], device_uuid: 'dev-1' });
     if (!r.ok) throw new Error(JSON.stringify(r));
     const d = r.data;
     client.setAuthContextProvider(() => ({ accessToken: d.access_token, deviceId: d.device_id, deviceUuid: d.device_uuid, traceId: d.trace_id, userId: d.user_id }));`,
    [email, service.emailCode(email, 'sign_in')],
  );
}

// Adds the tones to the library under `title` and transcribes them on the device.
const transcribe = (session, title) =>
  session.executeAsync(
    `const ports = window.__tavroAutomation.ports;
     const fileId = await ports.fileCommandPort.createRecordedFile({ title: arguments[0], url: 'audio/tones.wav', duration: 1.6, size: 1 });
     const reply = await ports.transcriptionCommandPort.createFromRecording({
       fileId, audioDurationMinutes: 1.6 / 60, params: { mode: 'local', languageMode: 'manual', language: 'en', model: '${MODEL}' },
     });
     if (!reply.ok) throw new Error(JSON.stringify(reply));
     return fileId;`,
    [title],
  );

const summaryOf = (session, fileId) =>
  session.executeAsync(`return (await window.__tavroAutomation.ports.summaryCommandPort.loadSummaryDetail(${fileId})) ?? null`);

describe('summaries and the guide\u2019s sample in the program', () => {
  const programs = [];
  let service;
  const start = async (options) => {
    const program = await startProgram(options);
    programs.push(program);
    await waitForPageReady(program.session);
    return program;
  };
  before(async () => {
    service = await startAccountService();
  });
  after(async () => {
    for (const p of programs) await p.stop();
    await service?.close();
  });

  it('adds the sample recording to an empty library once, its audio byte for byte', async () => {
    const first = await start({ seed: seed(service) });
    const db = join(appDataDir(first.home), 'tavro.db');
    await until('the sample file', () => existsSync(db) && sql(db, 'SELECT id FROM files WHERE isGuidePreset = 1').length === 1, 30000);
    const [row] = sql(db, 'SELECT id, title, url, duration FROM files');
    assert.equal(row.title, 'How to use Tavro');
    const name = decodeURIComponent(row.url).match(/audio\/([0-9a-f-]{36}\.mp3)$/)?.[1];
    assert.ok(name, row.url);
    const stored = join(appDataDir(first.home), 'audio', name);
    assert.ok(readFileSync(stored).equals(readFileSync(SAMPLE_AUDIO)), 'the stored audio is the asset');
    assert.ok(row.duration > 85 && row.duration < 95, String(row.duration));

    // The same data folder at the next start: nothing is added.
    const pid = first.pid();
    process.kill(pid, 'SIGTERM');
    await until('the program to end', () => !existsSync(`/proc/${pid}/exe`), 15000);
    const kept = mkdtempSync(join(tmpdir(), 'tavro-kept-'));
    try {
      cpSync(join(first.home, 'data'), kept, { recursive: true });
      const second = await start({ seed: (dataDir) => cpSync(kept, join(dataDir, '..'), { recursive: true }) });
      const db2 = join(appDataDir(second.home), 'tavro.db');
      await second.session.waitFor(`return window.__tavroAutomation.getState().transfer !== undefined`);
      await until('the second start\u2019s library', async () => (await second.session.executeAsync('return (await window.__tavroAutomation.ports.fileCommandPort.hydrateForDevice()).items.length')) === 1);
      assert.deepEqual(sql(db2, 'SELECT id, title FROM files'), [{ id: row.id, title: 'How to use Tavro' }]);
    } finally {
      rmSync(kept, { recursive: true, force: true });
    }
  });

  it('summarises a transcript through the account service and tells of it, escaped only for a markup daemon', async () => {
    service.aiText.summary = () => '### Plan\n\n- Tones at [00:00]';
    const program = await start({ seed: seed(service) });
    const { session } = program;
    await signIn(session, service);
    await session.execute(`
      localStorage.setItem('summary:settings', JSON.stringify({ ...JSON.parse(localStorage.getItem('summary:settings') || '{}'), autoSummaryEnabled: true }));
      localStorage.setItem('tavro.transcription.settings.v1', JSON.stringify({ transcriptionCompleteNotificationEnabled: true }));
    `);
    const title = 'Q3 <b>review</b> & plan';
    for (const markup of [true, false]) {
      const daemon = await startNotificationDaemon(markup ? 'body body-markup' : 'body');
      try {
        const before = service.aiCount('summary');
        const fileId = await transcribe(session, title);
        const summary = await until('the summary', async () => summaryOf(session, fileId), 60000);
        assert.equal(summary.summaryText, `### Plan\n\n- Tones at [00:00](tavro://audio/seek?fileId=${fileId}&t=0)`);
        assert.equal(service.aiCount('summary'), before + 1);
        assert.match(service.aiRequests.filter((r) => r.kind === 'summary').at(-1).user, /\[00:00\] .*alpha/);
        const [notice] = await until('the notice', () => (daemon.notices().length ? daemon.notices() : null), 20000);
        // g_markup_escape_text: the quotes of the text are escaped as well.
        const body = markup ? 'Your transcription for &quot;Q3 &lt;b&gt;review&lt;/b&gt; &amp; plan&quot; is ready.' : `Your transcription for "${title}" is ready.`;
        assert.ok(notice.includes(`"Transcription Completed" "${body}"`), notice);
      } finally {
        await daemon.stop();
      }
    }
  });
});
