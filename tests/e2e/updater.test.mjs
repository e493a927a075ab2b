// The update check in the real program under Xvfb, against an update server
// on 127.0.0.1: a page gets the update's metadata, closes its resource once,
// and a copy of the program whose installer-kind marker is patched to MSI
// asks for the MSI package first.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { invokeCommand, programPath, startProgram, waitForPageReady } from './webdriver.mjs';

process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const endpointPath = '/app_versions/karvo/update/{{target}}/{{arch}}/{{current_version}}';

// Answers every path with a release for both linux kinds and Windows, and
// keeps the request lines.
function startUpdateServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push({ url: req.url, headers: req.headers });
    const body = JSON.stringify({
      version: '9.1.0',
      notes: 'Faster transcripts',
      pub_date: '2024-05-01T10:00:00+08:00',
      platforms: {
        'linux-x86_64': { url: 'pkg/tavro-9.1.0.tar.gz', signature: 'SIG-PLAIN' },
        'linux-x86_64-msi': { url: 'pkg/tavro-9.1.0.msi', signature: 'SIG-MSI' },
        'windows-x86_64': { url: 'pkg/tavro-9.1.0-setup.exe', signature: 'SIG-WIN' },
      },
    });
    res.writeHead(200, { 'content-type': 'application/json' }).end(body);
  });
  return new Promise((r) =>
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      r({ origin, requests, close: () => server.close() });
    }),
  );
}

// A copy of the program in its own folder with its marker's code replaced.
function patchedProgram(code) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-bundle-'));
  const copy = join(folder, 'tavro-desktop');
  copyFileSync(programPath, copy);
  const bytes = readFileSync(copy);
  const marker = Buffer.from('__KARVO_BUNDLE_TYPE_VAR_SRC');
  const at = bytes.indexOf(marker);
  assert.ok(at >= 0, 'the marker is in the program');
  assert.equal(bytes.indexOf(marker, at + 1), -1, 'the marker is in the program once');
  bytes.write(code, at + marker.length - 3, 'latin1');
  writeFileSync(copy, bytes);
  chmodSync(copy, 0o755);
  return { path: copy, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

const checkInput = (origin) => ({
  input: { endpoint: origin + endpointPath, headers: { 'Accept-Language': 'en' }, timeoutMs: 30000 },
});

describe('the update check in the program', () => {
  let server;
  let program;
  let session;
  const invoke = (name, args) => invokeCommand(session, name, args);

  before(async () => {
    server = await startUpdateServer();
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
  });
  after(async () => {
    await program?.stop();
    server?.close();
  });

  it('gets the metadata of the release for this system', async () => {
    const reply = await invoke('check_app_update', checkInput(server.origin));
    assert.ok('value' in reply, JSON.stringify(reply));
    const meta = reply.value;
    // (The order of the keys does not survive WebDriver; the bridge's tests
    // hold the reply byte for byte.)
    assert.deepEqual(Object.keys(meta).sort(), ['body', 'currentVersion', 'date', 'rawJson', 'rid', 'version']);
    assert.ok(Number.isInteger(meta.rid) && meta.rid >= 0 && meta.rid <= 0xffffffff);
    assert.equal(meta.currentVersion, '1.0.58');
    assert.equal(meta.version, '9.1.0');
    assert.equal(meta.date, '2024-05-01 10:00:00.0 +08:00:00');
    assert.equal(meta.body, 'Faster transcripts');
    assert.equal(meta.rawJson.platforms['linux-x86_64'].url, `${server.origin}/pkg/tavro-9.1.0.tar.gz`);
    const last = server.requests.at(-1);
    assert.equal(last.url, '/app_versions/karvo/update/linux/x86_64/1.0.58');
    assert.equal(last.headers['accept-language'], 'en');
    assert.equal(last.headers['user-agent'], 'karvo-plugin-updater/2.10.1');
  });

  it('closes the update resource once, then calls its id invalid', async () => {
    const { value } = await invoke('check_app_update', checkInput(server.origin));
    assert.deepEqual(await invoke('plugin:resources|close', { rid: value.rid }), { value: null });
    assert.deepEqual(await invoke('plugin:resources|close', { rid: value.rid }), {
      error: `The resource id ${value.rid} is invalid.`,
    });
  });
});

describe('a copy of the program patched to the MSI kind', () => {
  let server;
  let copy;
  let program;

  before(async () => {
    server = await startUpdateServer();
    copy = patchedProgram('MSI');
    program = await startProgram({ program: copy.path });
    await waitForPageReady(program.session);
  });
  after(async () => {
    await program?.stop();
    server?.close();
    copy?.remove();
  });

  it('sends msi for the bundle type and takes the msi package', async () => {
    const reply = await invokeCommand(program.session, 'check_app_update', {
      input: { endpoint: `${server.origin}/latest?kind={{bundle_type}}`, timeoutMs: 30000 },
    });
    assert.ok('value' in reply, JSON.stringify(reply));
    assert.equal(server.requests.at(-1).url, '/latest?kind=msi');
    // The MSI entry was the first name tried, and it was found at once.
    const searched = program
      .logText()
      .split('\n')
      .filter((line) => line.includes('Searching for updater target'));
    assert.equal(searched.length, 1, searched.join('\n'));
    assert.match(searched[0], /Searching for updater target 'linux-x86_64-msi' in release data/);
    const rid = reply.value.rid;
    assert.deepEqual(await invokeCommand(program.session, 'plugin:resources|close', { rid }), { value: null });
  });
});
