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
import { buildDir, startProgram } from './webdriver.mjs';

const toneModel = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'engine', 'testdata', 'tone-model.bin');

// The connectivity probe must reach the local server directly.
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

describe('the command bridge in the program', () => {
  let program;
  let session;
  const invoke = (name, args) =>
    session.executeAsync(
      `try { return { value: await window.__KARVO_INTERNALS__.invoke(arguments[0], arguments[1]) }; }
       catch (e) { return { error: e }; }`,
      [name, args],
    );

  before(async () => {
    program = await startProgram();
    session = program.session;
    await session.timeouts({ script: 30000 });
    await session.waitFor(`return document.querySelector('[data-testid="native-state"]')?.textContent === 'Native side: ready'`);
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

  it('closes nothing for an unknown label and answers null', async () => {
    assert.deepEqual(await invoke('close_window', { label: 'no-such-window' }), { value: null });
  });

  it('leaves names that only resemble a command to the shell', async () => {
    assert.deepEqual(await invoke('Close_window', {}), { error: 'Command Close_window not found' });
    assert.deepEqual(await invoke('close_window ', {}), { error: 'Command close_window  not found' });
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
