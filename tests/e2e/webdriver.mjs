// A small W3C WebDriver client over WebKitWebDriver, and a harness that runs
// the built program for automation with its own data folders.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const buildDir = resolve(process.env.TAVRO_BUILD_DIR ?? 'build');
export const programPath = join(buildDir, 'bin', 'tavro-desktop');
// The same program beside the engine build that reads its test switches
// (VANTOR_TEST_*); the program's own engine reads none.
export const programWithEngineSwitchesPath = join(buildDir, 'tests', 'e2e-program', 'tavro-desktop');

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

// Waits until `probe` gives a true value and returns it; fails naming `what`.
export async function until(what, probe, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The titles of every X window on the screen.
export const windowTitles = () =>
  execFileSync('xwininfo', ['-root', '-tree'])
    .toString()
    .split('\n')
    .map((line) => line.match(/^\s*0x[0-9a-f]+ "([^"]*)"/)?.[1])
    .filter(Boolean);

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
  // The first element that matches the CSS selector: its WebDriver id.
  async findElement(css) {
    return Object.values(await this.cmd('POST', '/element', { using: 'css selector', value: css }))[0];
  }
  clickElement(id) {
    return this.cmd('POST', `/element/${id}/click`, {});
  }
  // Types `text` into the element as key presses ("Element Send Keys").
  sendKeys(id, text) {
    return this.cmd('POST', `/element/${id}/value`, { text });
  }
  // W3C input actions, e.g. one "key" source with keyDown/keyUp steps.
  performActions(actions) {
    return this.cmd('POST', '/actions', { actions });
  }
  releaseActions() {
    return this.cmd('DELETE', '/actions');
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
  // Waits until `script` gives `want` (compared as JSON); a failure says what
  // it gave last, which a true-or-false predicate cannot.
  async waitForValue(script, want, { timeoutMs = 15000, args = [] } = {}) {
    const wanted = JSON.stringify(want);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const seen = await this.execute(script, args).then(
        (v) => JSON.stringify(v) ?? 'undefined',
        (e) => `(failed: ${e.message})`,
      );
      if (seen === wanted) return want;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${script} to give ${wanted}; it gave ${seen}`);
      await sleep(50);
    }
  }
}

// The WebDriver id of the first visible element of `css` whose text holds
// `text` (or of the first visible one of `css` without a text), waited for
// up to `timeoutMs`.
export async function visibleElement(session, css, text = '', timeoutMs = 30000) {
  await until(`${css} ${text}`, () =>
    session.execute(
      `for (const e of document.querySelectorAll('[data-e2e-target]')) e.removeAttribute('data-e2e-target');
       const el = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length > 0 && (!arguments[1] || e.textContent.includes(arguments[1])));
       if (!el) return false;
       el.setAttribute('data-e2e-target', '1');
       return true;`,
      [css, text],
    ), timeoutMs);
  const id = await session.findElement('[data-e2e-target="1"]');
  await session.execute(`document.querySelector('[data-e2e-target="1"]')?.removeAttribute('data-e2e-target')`);
  return id;
}

// Waits for the page to be still, at most `ms`: two frames drawn, no
// finite animation running (a dialog's zoom, a tab's ink bar) and no element
// in a motion's appear, enter or leave phase (a dialog about to zoom in).
export const pageStill = (session, ms = 3000) =>
  session.executeAsync(
    `const end = Date.now() + arguments[0];
     const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     const moving = () =>
       document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity) ||
       !!document.querySelector('[class*="-appear"], [class*="-enter"], [class*="-leave"]');
     await frame();
     while (Date.now() < end && moving()) await new Promise((r) => setTimeout(r, 50));
     await frame();
     return true;`,
    [ms],
  );

// Clicks, through WebDriver's pointer, the first visible element of `css`
// whose text holds `text`; fails when none shows.
export async function clickOn(session, css, text = '', timeoutMs = 30000) {
  return session.clickElement(await visibleElement(session, css, text, timeoutMs));
}

// Clicks as clickOn does, once the page is still: a control in a panel or
// dialog that is still moving in is pressed over it and let go where it no
// longer is, and the click goes elsewhere.
export async function clickWhenStill(session, css, text = '', timeoutMs = 30000) {
  const id = await visibleElement(session, css, text, timeoutMs);
  await pageStill(session).catch(() => {});
  return session.clickElement(id);
}

// Clicks into the field of `css` and types `text` into it by keys.
export async function typeInto(session, css, text) {
  const id = await visibleElement(session, css);
  await session.clickElement(id);
  return session.sendKeys(id, text);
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
// `home` runs it on the folders of an earlier run (see makeHome), which
// stop() then leaves in place.
export async function startProgram({ extraArgs = [], watchExit = false, program = programPath, extraEnv = {}, seed, home: given } = {}) {
  const home = given ?? makeHome();
  if (seed) {
    const dataDir = appDataDir(home);
    mkdirSync(dataDir, { recursive: true });
    seed(dataDir);
  }
  const statusFile = join(home, 'exit-status');
  rmSync(statusFile, { force: true });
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
    // GStreamer's plugin registry, scanned once for every run of the tests
    // rather than at each fresh cache folder's first audio element.
    GST_REGISTRY: join(tmpdir(), `tavro-e2e-gst-registry-${process.getuid?.() ?? 0}.bin`),
    // The test display is Xvfb, whose only GL is Mesa's software
    // rasterizer, and WebKit's GPU painting threads crash in it now and then
    // (the kernel logs "SkiaGPUWorker ... in swrast_dri.so"): the page's web
    // process ends, and the WebDriver session with it ("session deleted
    // because of page crash or hang"). Here Skia paints with the CPU.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1',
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
    if (!given) rmSync(home, { recursive: true, force: true });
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

// Prints the end of a program's own log and of its output (which the driver
// passes on; a crashed web process or program leaves its last words only
// there), for a failure seen only in a run's output.
export function printProgramEnd(program, lines = 80) {
  const text = program?.logText?.() ?? '';
  const log = text.trimEnd().split('\n').slice(-lines);
  // The log's lines are in the output too: only the others.
  const known = new Set(text.split('\n'));
  const output = (program?.driverLog?.() ?? '').trimEnd().split('\n').filter((l) => l && !known.has(l)).slice(-lines);
  console.log(`# the program's log, its last ${log.length} lines:\n${log.map((l) => `#   ${l}`).join('\n')}`);
  console.log(`# its output beside the log, the last ${output.length} lines:\n${output.map((l) => `#   ${l}`).join('\n')}`);
}

// The minisign signature of `bytes` made with the build's update-signing
// key, as base64 (the form an update manifest carries it in).
export function signUpdate(bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-sign-'));
  try {
    const file = join(folder, 'package');
    writeFileSync(file, bytes);
    execFileSync('minisign', ['-S', '-s', join(buildDir, 'updater-signing', 'minisign.key'), '-m', file, '-x', `${file}.sig`, '-t', 'tavro 9.1.0']);
    return readFileSync(`${file}.sig`).toString('base64');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A harness home: private XDG data, configuration, cache and runtime folders.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
  for (const d of ['data', 'config', 'cache', 'runtime']) mkdirSync(join(home, d), { mode: 0o700 });
  return home;
}

// Points the program of a harness home at the fake account service and the
// fake Google provider (with the client the provider expects), and makes the
// browser stand-in the desktop's handler of web links. Answers the browser's
// log file and the environment under which the desktop finds that handler.
export function pointHomeAtFakes(home, account, google, client) {
  const data = join(home, 'data');
  const config = join(home, 'config');
  mkdirSync(join(config, 'com.brantoric.tavrodesktop'), { recursive: true });
  mkdirSync(join(data, 'applications'), { recursive: true });
  writeFileSync(
    join(config, 'com.brantoric.tavrodesktop', 'service-settings.json'),
    JSON.stringify({
      accountBaseUrl: account.baseUrl,
      accountIv: account.iv,
      googleClientId: client.clientId,
      googleClientSecret: client.clientSecret,
      googleAuthBaseUrl: google.baseUrl,
      googleTokenBaseUrl: google.baseUrl,
    }),
  );
  const browserLog = join(home, 'browser.log');
  const browser = new URL('../fakes/fake-browser.mjs', import.meta.url).pathname;
  writeFileSync(
    join(data, 'applications', 'tavro-fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=env TAVRO_FAKE_BROWSER_LOG=${browserLog} ${process.execPath} ${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tavro-fake-browser.desktop\nx-scheme-handler/https=tavro-fake-browser.desktop\n',
  );
  return { browserLog, env: { XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share` } };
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
  // A first start also adds the guide's sample recording to the library.
  await session.waitFor(
    `return !!document.querySelector('[data-page]') && !document.querySelector('[data-testid="loading-view"]')`,
    { timeoutMs: 30000 },
  );
}

// Runs `script` (with `args`), then reloads the page and waits for the new
// one to be ready: the page before the reload stays ready for a moment, so
// waiting for readiness alone can end on the old page.
export async function reloadPage(session, script = '', args = []) {
  await session.execute(`${script};\n window.__tavroLeftForReload = true; location.reload();`, args);
  await session.waitFor(`return !window.__tavroLeftForReload`, { timeoutMs: 30000 });
  await waitForPageReady(session);
}

// A returning user whose guide is over, for tests that are not about the
// onboarding: a first start over an empty library adds the guide's sample
// and covers the library column with the guide's blocking layer until the
// sample is opened. The guide's state is stored finished, merged into what
// the first start stored and written whole as the guide service writes it,
// and the page starts again with it.
export async function seedGuideFinished(session) {
  await reloadPage(
    session,
    `const key = 'tavro.guide-preset.v1';
     const stored = JSON.parse(localStorage.getItem(key) ?? '{}');
     localStorage.setItem(key, JSON.stringify({ ...stored, hasGeneratedPresetFile: true, homeGuideClicked: true,
       presetTranscriptCompleted: true, summaryTabClicked: true, presetSummaryCompleted: true }))`,
  );
  await session.waitFor(
    `return window.__tavroAutomation.getState().transfer.isFileListHydrated && !document.querySelector('[data-testid="guide-blocking-layer"]')`,
    { timeoutMs: 30000 },
  );
}
