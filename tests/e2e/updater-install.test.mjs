// Download, verification and installation in the real program under Xvfb:
// an update server on 127.0.0.1 offers a package signed at test time with
// the build's update-signing key, and a fake installer runner records what
// it is started with and what it finds.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { invokeCommand, signUpdate, startProgram, waitForPageReady } from './webdriver.mjs';

process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const runner = resolve('tests/fakes/installer_runner.sh');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Serves the manifest of 9.1.0 for linux-x86_64 and the package.
function startServer(pkg, signature) {
  const server = createServer((req, res) => {
    if (req.url === '/pkg/setup')
      return res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': pkg.length }).end(pkg);
    const body = JSON.stringify({
      version: '9.1.0',
      platforms: { 'linux-x86_64': { url: 'pkg/setup', signature } },
    });
    res.writeHead(200, { 'content-type': 'application/json' }).end(body);
  });
  return new Promise((r) =>
    server.listen(0, '127.0.0.1', () => r({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() })),
  );
}

// One program run with its own temporary folder and runner report.
async function run({ pkg, withRunner = true, systemroot }) {
  const work = mkdtempSync(join(tmpdir(), 'tavro-update-e2e-'));
  const tmp = join(work, 'tmp');
  execFileSync('mkdir', [tmp]);
  const report = join(work, 'report');
  const server = await startServer(pkg, signUpdate(pkg));
  const extraEnv = { TMPDIR: tmp, TAVRO_FAKE_RUNNER_REPORT: report };
  if (withRunner) extraEnv.TAVRO_INSTALLER_RUNNER = runner;
  if (systemroot !== undefined) extraEnv.SYSTEMROOT = systemroot;
  const program = await startProgram({ watchExit: true, extraEnv });
  await waitForPageReady(program.session);
  const invoke = (name, args) => invokeCommand(program.session, name, args);
  const checked = await invoke('check_app_update', { input: { endpoint: `${server.origin}/latest`, timeoutMs: 30000 } });
  assert.ok(checked.value, JSON.stringify(checked));
  const rid = checked.value.rid;
  // The download with a page channel; the messages are kept in the page.
  const downloaded = await program.session.executeAsync(
    `const messages = [];
     const internals = window.__KARVO_INTERNALS__;
     const channel = internals.channel((m) => messages.push(m));
     try {
       const bytesRid = await internals.invoke('plugin:updater|download', { rid: arguments[0], onEvent: channel, timeout: 600000 });
       for (let i = 0; i < 200 && !messages.some((m) => m.event === 'Finished'); i++) await new Promise((r) => setTimeout(r, 10));
       return { bytesRid, messages };
     } catch (e) { return { error: e, messages }; }`,
    [rid],
  );
  return { program, server, work, tmp, report, rid, downloaded, invoke };
}

async function finish(r) {
  await r.program.stop();
  r.server.close();
  rmSync(r.work, { recursive: true, force: true });
}

async function waitForFile(file, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!existsSync(file)) {
    if (Date.now() > deadline) throw new Error(`${file} did not appear`);
    await sleep(25);
  }
}

function readReport(file) {
  const lines = readFileSync(file, 'utf8').trimEnd().split('\n');
  return {
    args: lines.filter((l) => l.startsWith('arg ')).map((l) => l.slice(4)),
    files: lines.filter((l) => l.startsWith('file ')).map((l) => {
      const [, path, sha, mode] = l.split(' ');
      return { path, sha, mode };
    }),
  };
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Starts "install" without waiting: a successful one never answers.
function startInstall(r, bytesRid) {
  return r.program.session.execute(
    `window.__KARVO_INTERNALS__.invoke('plugin:updater|install', { updateRid: arguments[0], bytesRid: arguments[1] }).catch(() => {}); return null;`,
    [r.rid, bytesRid],
  );
}

describe('an NSIS update in the program', () => {
  const pkg = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(300000, 7)]);
  let r;
  before(async () => {
    r = await run({ pkg });
  });
  after(async () => finish(r));

  it('downloads with Started, Progress and Finished, then installs through the runner and exits 0', async () => {
    const { bytesRid, messages, error } = r.downloaded;
    assert.equal(error, undefined, JSON.stringify(r.downloaded).slice(0, 500));
    assert.deepEqual(messages[0], { event: 'Started', data: { contentLength: pkg.length } });
    assert.deepEqual(messages.at(-1), { event: 'Finished' });
    const total = messages.filter((m) => m.event === 'Progress').reduce((n, m) => n + m.data.chunkLength, 0);
    assert.equal(total, pkg.length);
    await startInstall(r, bytesRid);
    assert.equal(await r.program.exitStatus(), 0);
    await waitForFile(r.report);
    const { args, files } = readReport(r.report);
    const folders = readdirSync(r.tmp);
    assert.equal(folders.length, 1);
    assert.match(folders[0], /^Tavro-9\.1\.0-updater-[A-Za-z0-9]{6}$/);
    const installer = join(r.tmp, folders[0], 'Tavro-9.1.0-installer.exe');
    assert.deepEqual(args, [installer, '/P', '/R', '/UPDATE', '/ARGS', '--automation']);
    assert.deepEqual(files, [{ path: installer, sha: sha256(pkg), mode: '700' }]);
    // The folder and the installer stay after the program ended.
    assert.equal(statSync(installer).size, pkg.length);
  });
});

describe('an MSI update in the program', () => {
  const pkg = Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(1000, 1)]);
  for (const [name, systemroot, program] of [
    ['with SYSTEMROOT', 'C:\\Windows', 'C:\\Windows\\System32\\msiexec.exe'],
    ['without SYSTEMROOT', undefined, 'msiexec.exe'],
  ]) {
    it(`starts ${program} ${name} with the package`, async () => {
      const r = await run({ pkg, systemroot });
      try {
        assert.ok(r.downloaded.bytesRid !== undefined, JSON.stringify(r.downloaded).slice(0, 500));
        await startInstall(r, r.downloaded.bytesRid);
        assert.equal(await r.program.exitStatus(), 0);
        await waitForFile(r.report);
        const { args, files } = readReport(r.report);
        const folder = readdirSync(r.tmp)[0];
        const msi = join(r.tmp, folder, 'Tavro-9.1.0-installer.msi');
        assert.deepEqual(args, [program, '/i', msi, '/passive', '/promptrestart', 'AUTOLAUNCHAPP=True', 'LAUNCHAPPARGS=--automation']);
        assert.deepEqual(files, [{ path: msi, sha: sha256(pkg), mode: '700' }]);
      } finally {
        await finish(r);
      }
    });
  }
});

describe('the program without an installer runner', () => {
  let r;
  before(async () => {
    r = await run({ pkg: Buffer.from('MZ runnerless'), withRunner: false });
  });
  after(async () => finish(r));

  it('replies the Linux text to install, writes nothing and answers the next command', async () => {
    const reply = await r.invoke('plugin:updater|install', { updateRid: r.rid, bytesRid: r.downloaded.bytesRid });
    assert.deepEqual(reply, { error: 'update installers cannot be started on Linux: no installer runner is set' });
    assert.deepEqual(readdirSync(r.tmp), []);
    const next = await r.invoke('plugin:resources|close', { rid: r.downloaded.bytesRid });
    assert.deepEqual(next, { value: null });
  });
});
