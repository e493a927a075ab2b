// What the journeys of a meeting, an import, a phone's file and the faults
// need beyond the journeys' world (world.mjs): a person's hands that wait
// out a layer still moving away and say what covers a control they cannot
// click, the first start's sample opened, the sounds they play and hear,
// and looks at the data folder.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { pageStill, printProgramEnd, until } from '../webdriver.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...options }).trim();
// Debian's python3 with python3-docx, whatever python3 comes first on PATH.
export const systemPython = '/usr/bin/python3';

// The W3C name of a web element reference in a script's result.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// Finds, in the page, the first shown element of `css` whose text is `text`
// (or holds it, with `partial`; any text without one). Shown: laid out and
// not hidden by itself or a parent.
const FIND = `
  const [css, text, partial] = arguments;
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return false;
    for (let n = e; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) return false;
    }
    return true;
  };
  const norm = (s) => s.replace(/\\s+/g, ' ').trim();
  return [...document.querySelectorAll(css)].find((e) => {
    if (!shown(e)) return false;
    if (text === null) return true;
    const t = norm(e.innerText ?? e.textContent ?? '') || norm(e.getAttribute('aria-label') ?? '') || norm(e.value ?? '');
    return partial ? t.includes(text) : t === text;
  }) ?? null;`;

// A person at the program: everything they do goes through WebDriver's
// pointer and keyboard; what they see is read from the page.
export class User {
  constructor(session) {
    this.session = session;
  }

  // The WebDriver id of a shown element (waits for it).
  find(css, { text = null, partial = false, timeoutMs = 20000 } = {}) {
    const what = text === null ? css : `${css} "${text}"`;
    return until(`${what} shown`, async () => {
      const el = await this.session.execute(FIND, [css, text, partial]).catch(() => null);
      return el ? el[ELEMENT] : null;
    }, timeoutMs);
  }

  async has(css, { text = null, partial = false } = {}) {
    return !!(await this.session.execute(FIND, [css, text, partial]).catch(() => null));
  }

  // Clicks it with the pointer once the page is still (a sheet sliding in
  // on a busy machine would take the click where its control no longer is);
  // an element covered for a moment by a closing layer is tried again until
  // `timeoutMs`, and then the failure names what lies over it.
  async click(css, { text = null, partial = false, timeoutMs = 20000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const id = await this.find(css, { text, partial, timeoutMs: Math.max(1000, deadline - Date.now()) });
      await pageStill(this.session).catch(() => {});
      try {
        await this.session.clickElement(id);
        return;
      } catch (e) {
        if (Date.now() <= deadline && /intercepted|not interactable|stale|disabled/i.test(e.message)) {
          await sleep(150);
          continue;
        }
        const over = await this.session
          .execute(`const r = arguments[0].getBoundingClientRect(); const e = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
            return e ? e.outerHTML.slice(0, 200) : 'nothing'`, [{ [ELEMENT]: id }])
          .catch(() => '?');
        throw new Error(`${e.message}; clicking ${css}${text === null ? '' : ` "${text}"`}; at its middle: ${over}`);
      }
    }
  }

  // Clicks the field and types `text` into it, as keys.
  async type(css, text, options = {}) {
    await this.click(css, options);
    await this.session.sendKeys(await this.find(css, options), text);
  }

  // Presses keys in turn (W3C key values); with `modifier` held around them.
  async press(keys, modifier) {
    const steps = [];
    if (modifier) steps.push({ type: 'keyDown', value: modifier });
    for (const k of keys) steps.push({ type: 'keyDown', value: k }, { type: 'keyUp', value: k });
    if (modifier) steps.push({ type: 'keyUp', value: modifier });
    await this.session.performActions([{ type: 'key', id: 'keyboard', actions: steps }]);
    await this.session.releaseActions();
  }

  // The shown text of the first element of `css` ('' when none).
  text(css) {
    return this.session.execute(`const e = document.querySelector(arguments[0]); return e ? e.innerText.trim() : ''`, [css]);
  }

  texts(css) {
    return this.session.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim())`, [css]);
  }

  // Waits until `probe` gives a true value and answers it: a script (a
  // function body over the page), or a function of the test's own (a look
  // at the database or the disk).
  see(what, probe, { timeoutMs = 20000, args = [] } = {}) {
    const look = typeof probe === 'function' ? probe : () => this.session.execute(probe, args).catch(() => null);
    return until(what, look, timeoutMs);
  }
}

export const Keys = { enter: '\uE007', escape: '\uE00C', control: '\uE009', backspace: '\uE003' };

// A first start's sample waits to be opened before anything else can be
// clicked: once its guide state has reached its card, open it, as the
// person would.
export async function openSample(user) {
  await user.click('.library-card-guided', { timeoutMs: 30000 });
  await user.see('the sample opened', `return !document.querySelector('[data-testid="guide-blocking-layer"]')`);
}

// Runs a journey's steps; when one fails, the window and the whole screen
// (with any system dialog over it) as they were then are kept as the steps
// "failure" and "failure-screen" beside the others, and the end of the
// program's log and of its output printed, before the failure goes on.
export async function photographedOnFailure(world, steps) {
  try {
    return await steps();
  } catch (e) {
    await world.shot('failure').catch(() => {});
    await world.shot('failure-screen', { screen: true }).catch(() => {});
    // The program's own account of the moments before.
    printProgramEnd(world.program);
    throw e;
  }
}

// A two-voice conversation spoken by espeak-ng (a US male and a British
// female voice) at 48 kHz stereo, its lines `[speaker, text]` with a pause
// after each; answers the file and where each line starts and ends (s).
export function conversation(file, lines, { pause = 0.7 } = {}) {
  const voices = ['en-us', 'gmw/en+f3'];
  const parts = [];
  const turns = [];
  let at = 0;
  lines.forEach(([speaker, text], i) => {
    const raw = `${file}.${i}.raw.wav`;
    const part = `${file}.${i}.wav`;
    execFileSync('espeak-ng', ['-v', voices[speaker], '-s', '150', '-w', raw, text]);
    execFileSync('sox', [raw, '-r', '48000', '-c', '2', '-b', '16', part, 'pad', '0', String(pause)]);
    const seconds = Number(run('soxi', ['-D', part]));
    turns.push({ speaker, text, start: at, end: at + seconds - pause });
    at += seconds;
    parts.push(part);
    rmSync(raw);
  });
  execFileSync('sox', [...parts, file]);
  for (const p of parts) rmSync(p);
  return { file, turns, seconds: at };
}

// A steady sine of `hz` for `seconds` at 48 kHz stereo, quiet.
export function tone(file, hz, seconds, volume = 0.15) {
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', file, 'synth', String(seconds), 'sine', String(hz), 'vol', String(volume)]);
  return file;
}

// paplay of a file to a device; `stop()` ends it early; `done` settles
// when it ends, with its exit code.
export function playing(device, file, env = process.env) {
  const p = spawn('paplay', [`--device=${device}`, file], { stdio: 'ignore', env });
  const done = new Promise((resolve) => p.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    done,
    async stop() {
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGTERM');
      await done;
    },
  };
}

// Records what a sink plays, from its monitor, into a 16 kHz mono WAV
// until `stop()`, in small fragments: parecord's own (two seconds) would
// hold the end of a short take back.
export function recordingMonitor(sink, file) {
  const p = spawn('parecord', [`--device=${sink}.monitor`, '--file-format=wav', '--rate=16000', '--channels=1', '--latency-msec=50', file], { stdio: 'ignore' });
  const done = new Promise((resolve) => p.once('exit', resolve));
  return {
    // Resolves once the sound server takes the monitor's sound to it.
    ready: () => until('the monitor recorded', () => run('pactl', ['list', 'source-outputs']).includes(`application.process.id = "${p.pid}"`), 10000),
    async stop() {
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGINT');
      await done;
      return file;
    },
  };
}

// The audio file of a row's asset URL.
export const assetPath = (url) => decodeURIComponent(url.slice('asset://localhost/'.length));

export function assertNoPartFiles(folder) {
  if (!existsSync(folder)) return;
  assert.deepEqual(readdirSync(folder).filter((f) => f.endsWith('.part')), [], `no part file in ${folder}`);
}
