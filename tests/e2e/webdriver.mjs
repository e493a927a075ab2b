// A small W3C WebDriver client over WebKitWebDriver, and a harness that runs
// the built program for automation with its own data folders.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const buildDir = resolve(process.env.TAVRO_BUILD_DIR ?? 'build');
export const programPath = join(buildDir, 'bin', 'tavro-desktop');

export function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', fail);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      signal: AbortSignal.timeout(60000),
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }
  // `script` runs as an async function body; its return value is the result.
  executeAsync(script, args = []) {
    const body = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: v }), (e) => done({ err: String(e && e.message ? e.message : e) }));`;
    return this.cmd('POST', '/execute/async', { script: body, args }).then((r) => {
      if (r && 'err' in r) throw new Error(r.err);
      return r ? r.ok : r;
    });
  }
  windowHandle() {
    return this.cmd('GET', '/window');
  }
  windowHandles() {
    return this.cmd('GET', '/window/handles');
  }
  switchToWindow(handle) {
    return this.cmd('POST', '/window', { handle });
  }
  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }
  url() {
    return this.cmd('GET', '/url');
  }
  screenshot() {
    return this.cmd('GET', '/screenshot').then((b64) => Buffer.from(b64, 'base64'));
  }
  timeouts(t) {
    return this.cmd('POST', '/timeouts', t);
  }
  async waitFor(predicateScript, { timeoutMs = 15000, args = [] } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.execute(predicateScript, args).catch(() => null);
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${predicateScript}`);
      await sleep(50);
    }
  }
}

const shellQuote = (s) => `'${s.replaceAll("'", `'\\''`)}'`;

// Calls a native command from the page: { value } when it resolves, { error }
// when it rejects.
export function invokeCommand(session, name, args) {
  return session.executeAsync(
    `try { return { value: await window.__KARVO_INTERNALS__.invoke(arguments[0], arguments[1]) }; }
     catch (e) { return { error: e }; }`,
    [name, args],
  );
}

// Starts WebKitWebDriver and a session that launches the program with
// --automation. The program gets private XDG folders. With `watchExit` the
// program runs under a small shell script that writes its exit status to a
// file, which exitStatus() waits for. `program` runs another copy of the
// built executable; `extraEnv` adds variables to its environment.
// `seed(dataDir)` fills the application data folder before the program starts.
export async function startProgram({ extraArgs = [], watchExit = false, program = programPath, extraEnv = {}, seed } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
  for (const d of ['data', 'config', 'cache', 'runtime']) mkdirSync(join(home, d), { mode: 0o700 });
  if (seed) {
    const dataDir = appDataDir(home);
    mkdirSync(dataDir, { recursive: true });
    seed(dataDir);
  }
  const statusFile = join(home, 'exit-status');
  let binary = program;
  if (watchExit) {
    binary = join(home, 'program.sh');
    writeFileSync(
      binary,
      `#!/bin/sh\n${shellQuote(program)} "$@" &\nchild=$!\nwait "$child"\necho $? > ${shellQuote(statusFile)}\n`,
      { mode: 0o755 },
    );
  }
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    ...extraEnv,

  };
  // Its own process group, so that stopping it also ends the program it
  // launched, whatever state the session was left in.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let log = '';
  driver.stdout.on('data', (d) => (log += d));
  driver.stderr.on('data', (d) => (log += d));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch {}
    if (i > 200) throw new Error(`WebKitWebDriver did not start: ${log}`);
    await sleep(25);
  }
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...extraArgs] },
        },
      },
    }),
  });
  const created = await res.json();
  if (!res.ok) {
    driver.kill();
    throw new Error(`session not created: ${JSON.stringify(created)}\n${log}`);
  }
  const session = new Session(base, created.value.sessionId);
  const stop = async () => {
    await fetch(`${base}/session/${session.id}`, { method: 'DELETE', signal: AbortSignal.timeout(5000) }).catch(() => {});
    const exited = new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
    try {
      process.kill(-driver.pid, 'SIGTERM');
    } catch {}
    const timer = setTimeout(() => {
      try {
        process.kill(-driver.pid, 'SIGKILL');
      } catch {}
    }, 3000);
    await exited;
    clearTimeout(timer);
    rmSync(home, { recursive: true, force: true });
  };
  // The program's own process: the one in the driver's process group that
  // runs the built executable.
  const pid = () => {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const pgrp = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
        if (pgrp === driver.pid && readlinkSync(`/proc/${entry}/exe`) === program) return Number(entry);
      } catch {}
    }
    return null;
  };
  const exitStatus = async (timeoutMs = 15000) => {
    if (!watchExit) throw new Error('exitStatus() needs startProgram({ watchExit: true })');
    const deadline = Date.now() + timeoutMs;
    while (!existsSync(statusFile) || readFileSync(statusFile, 'utf8').trim() === '') {
      if (Date.now() > deadline) throw new Error('the program did not exit');
      await sleep(25);
    }
    return Number(readFileSync(statusFile, 'utf8'));
  };
  // The application's log file.
  const logText = () => {
    const file = join(home, 'data', 'com.brantoric.tavrodesktop', 'logs', 'Tavro.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  };
  // Waits until the program (whose output the driver passes on) has written `text`.
  const waitForOutput = async (text, timeoutMs = 15000) => {
    const deadline = Date.now() + timeoutMs;
    while (!log.includes(text)) {
      if (Date.now() > deadline) throw new Error(`the program did not write: ${text}`);
      await sleep(25);
    }
  };
  return { session, stop, home, env, pid, exitStatus, logText, waitForOutput, driverLog: () => log };
}

// Resident memory of a process in bytes (VmRSS of /proc/<pid>/status).
export function residentBytes(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]) * 1024;
}

// The application data folder under a harness home.
export const appDataDir = (home) => join(home, 'data', 'com.brantoric.tavrodesktop');

// Waits until the window's front end shows its router: main-page has
// prepared its database and left the loading view.
export async function waitForPageReady(session) {
  await session.timeouts({ script: 30000 });
  await session.waitFor(
    `return !!document.querySelector('[data-page]') && !document.querySelector('[data-testid="loading-view"]')`,
  );
}
