// The command bridge in the real program under Xvfb: a page's calls reach
// the dispatcher, argument errors reject with their exact texts, unknown
// names are left to the shell, and an async command answers from the pool;
// the engine commands reach the engine library installed beside the program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, invokeCommand, startProgram, waitForPageReady } from './webdriver.mjs';

const toneModel = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'engine', 'testdata', 'tone-model.bin');

// The connectivity probe must reach the local server directly.
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

describe('the command bridge in the program', () => {
  let program;
  let session;
  const invoke = (name, args) => invokeCommand(session, name, args);

  before(async () => {
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
  });
  after(async () => {
    await program?.stop();
  });

  it('rejects close_window without a label with the argument error', async () => {
    assert.deepEqual(await invoke('close_window', {}), {
      error: 'invalid args `label` for command `close_window`: command close_window missing required key label',
    });
    assert.deepEqual(await invoke('close_window', { label: 5 }), {
      error: 'invalid args `label` for command `close_window`: invalid type: integer `5`, expected a string',
    });
  });

  it('quotes only the start of a huge bad value in an argument error', async () => {
    // The 50 MB text is made in the page, so only the error crosses WebDriver.
    const reply = await session.executeAsync(
      `try { await window.__KARVO_INTERNALS__.invoke('set_sentry_enabled', { enabled: 'x'.repeat(50 * 1024 * 1024) }); return 'resolved'; }
       catch (e) { return e; }`,
      [],
    );
    assert.ok(reply.length < 400, `error text of ${reply.length} bytes`);
    assert.match(reply, /^invalid args `enabled` for command `set_sentry_enabled`: invalid type: string "x{200,}…" \(52428800 bytes\), expected a boolean$/);
  });

  it('closes nothing for an unknown label and answers null', async () => {
    assert.deepEqual(await invoke('close_window', { label: 'no-such-window' }), { value: null });
  });

  it('leaves names that only resemble a command to the shell', async () => {
    assert.deepEqual(await invoke('Close_window', {}), { error: 'Command Close_window not found' });
    assert.deepEqual(await invoke('close_window ', {}), { error: 'Command close_window  not found' });
  });

  it('takes a command name whole and only as a text', async () => {
    // Each name is built in the page, so that it reaches the bridge exactly;
    // the answer shows a control character escaped.
    const replies = await session.executeAsync(
      `const names = [
         'karvo_automation_echo\\u0000junk',
         'karvo_automation_echo' + String.fromCharCode(0xd800),
         ['karvo_automation_echo'],
         'close_window\\u0000junk',
       ];
       const out = [];
       for (const name of names) {
         try { out.push({ value: await window.__KARVO_INTERNALS__.invoke(name, { value: 1, label: 'main-page' }) }); }
         catch (e) { out.push({ error: e }); }
       }
       return out;`,
    );
    assert.deepEqual(replies, [
      { error: 'Command karvo_automation_echo\\0junk not found' },
      { error: 'Command "karvo_automation_echo\\ud800" not found' },
      { error: 'Command ["karvo_automation_echo"] not found' },
      { error: 'Command close_window\\0junk not found' },
    ]);
    assert.equal(await session.execute(`return document.visibilityState`), 'visible', 'main-page was not closed');
  });

  it('hands bytes on as a bytes payload, not as arguments', async () => {
    const replies = await session.executeAsync(
      `const bytes = new Uint8Array([0, 1, 2, 250, 255]);
       const payloads = [bytes.buffer, bytes, new DataView(bytes.buffer, 1, 2), new ArrayBuffer(0)];
       const out = [];
       for (const payload of payloads) {
         try { out.push({ value: await window.__KARVO_INTERNALS__.invoke('close_window', payload) }); }
         catch (e) { out.push({ error: e }); }
       }
       return out;`,
    );
    const error =
      'invalid args `label` for command `close_window`: command close_window expected a value for key label but the IPC call used a bytes payload';
    assert.deepEqual(replies, [{ error }, { error }, { error }, { error }]);
  });

  it('refuses a window that X cannot take in its reply, says why in the log and stays up', async () => {
    const replies = await session.executeAsync(
      `const configs = [
         { label: 'huge-title', title: 'x'.repeat(16 << 20), url: 'index.html' },
         { label: 'too-wide', title: 'wide', url: 'index.html', width: 1e308 },
       ];
       const out = [];
       for (const config of configs) {
         try { out.push({ value: await window.__KARVO_INTERNALS__.invoke('open_window', { config }) }); }
         catch (e) { out.push({ error: e }); }
       }
       return out;`,
    );
    const huge = 'window `huge-title`: title of 16777216 bytes is longer than 65536';
    const wide = 'window `too-wide`: width 1e+308 is not a size from 0 to 32767';
    assert.deepEqual(replies, [{ error: huge }, { error: wide }], 'refused before the reply');
    await program.waitForOutput(`open_window refused label=huge-title error=${huge}`);
    await program.waitForOutput(`open_window refused label=too-wide error=${wide}`);
    assert.ok(!program.driverLog().includes('open_window scheduled label=huge-title'), 'nothing was scheduled');
    assert.deepEqual(await invoke('karvo_automation_echo', { value: 'still up' }), { value: 'still up' });
  });

  it('reads a command\'s arguments before its body runs', async () => {
    assert.deepEqual(await invoke('vantor_process', { audioPath: null }), {
      error: 'invalid args `audioPath` for command `vantor_process`: invalid type: null, expected a string',
    });
    assert.deepEqual(await invoke('vantor_process', { audioPath: '/tmp/a.wav' }), {
      error: 'Vantor not initialized. Call vantor_init first.',
    });
  });

  it('transcribes a file with the engine beside the program', async () => {
    const resources = (await invoke('get_transcription_runtime_resources', {})).value;
    assert.equal(resources.runtimeModelsDir, join(buildDir, 'bin', 'runtime-models'));
    assert.ok(existsSync(resources.vadModelPath), resources.vadModelPath);
    // Two tone words of the engine's test back end.
    const dir = mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
    try {
      const wav = join(dir, 'words.wav');
      execFileSync('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', wav, 'synth', '0.3', 'sine', '250',
                           'pad', '0.2', '0.6', 'vol', '0.5']);
      const config = { backend: 'cpu', whisperModelPath: toneModel, vadModelPath: resources.vadModelPath };
      assert.deepEqual(await invoke('vantor_init', { config }), { value: 'Vantor initialized successfully' });
      const result = (await invoke('vantor_process', { audioPath: wav })).value;
      assert.equal(result.success, true, JSON.stringify(result));
      assert.deepEqual(JSON.parse(result.data).segments.map((s) => s.text), ['alpha']);
      assert.deepEqual(await invoke('vantor_finalize', {}), { value: null });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('checks connectivity on the pool against a local server answering 404', async () => {
    const server = createServer((req, res) => {
      res.writeHead(404);
      res.end('not here');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const url = `http://127.0.0.1:${server.address().port}/generate_204`;
      // Keys in the page's own order (the WebDriver answer does not keep it).
      const text = await session.executeAsync(
        `return JSON.stringify(await window.__KARVO_INTERNALS__.invoke('check_network_connectivity', arguments[0]));`,
        [{ input: { httpUrls: [url], probes: [], timeoutMs: 2000 } }],
      );
      const value = JSON.parse(text);
      assert.deepEqual(Object.keys(value), ['online', 'checkedAt', 'successfulProbe', 'attempted', 'error']);
      assert.equal(value.online, true);
      assert.equal(value.successfulProbe, `http:${url}`);
      assert.deepEqual(value.attempted, [`http:${url}`]);
      assert.equal(value.error, null);
      assert.ok(Math.abs(value.checkedAt - Date.now()) < 60000, `checkedAt ${value.checkedAt}`);
    } finally {
      server.close();
    }
  });

  it('opens a new window with a reply that does not wait for it', async () => {
    const config = { label: 'setting-main-page', title: 'Settings', url: 'index.html#/setting' };
    assert.deepEqual(await invoke('open_window', { config }), { value: null });
    // Once built, a second request finds the window and shows it again.
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await invoke('open_window', { config }), { value: null });
    assert.deepEqual(await invoke('close_window', { label: 'setting-main-page' }), { value: null });
  });
});
