// A day of use, at speed: HOURS "hours" of what the journeys do, driven
// through WebDriver clicks and keys in the real program, with the meeting
// monitor on and a signed-in user whose summaries come from the fake
// account service. Each hour is one fixed batch, done without waiting:
//   - two recordings by the Record button: tone bursts into the
//     microphone, Done, the transcript made on the device (the tone
//     model), then the summary by "Summarize now";
//   - an import through the Add menu and the system's file dialog (a
//     20-second WAV of its own), transcribed on its arrival, then opened
//     on its transcript;
//   - the settings window opened from the library, two of its pages
//     visited, closed by its close button;
//   - a meeting program (a pacat named zoom) playing: the meeting bar's
//     window opens and offers to record, and is put away by "Ignore";
//   - a search of the library for a word of the transcripts, cleared.
// After the first hour and after the last, the program idles (IDLE
// seconds) and every process of it is read: resident memory, open file
// descriptors, threads. Each hour's end is read as well, for the trend.
//   TAVRO_BUILD_DIR=build node bench/app/day.mjs   (needs a display and a sound server)
//   HOURS (default 8), IDLE (default 30), STEPS (default
//   record,summarize,import,meeting,settings,search: a part of the hour;
//   summarize sums up what record made)
// Goal: after the day, resident memory at most 1.2x that after the first
// hour (every process, and all together); no more descriptors or threads.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAccountService } from '../../tests/fakes/account-service.mjs';
import { bursts, pactl, play, seedModel, sql } from '../../tests/e2e/recording-world.mjs';
import { appDataDir, clickWhenStill, seedGuideFinished, startProgram, typeInto, until, waitForPageReady } from '../../tests/e2e/webdriver.mjs';
import { mb, programFacts, roleOf } from './processes.mjs';

const hours = Math.max(2, Number(process.env.HOURS ?? 8));
const idleSeconds = Number(process.env.IDLE ?? 30);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const work = mkdtempSync(join(tmpdir(), 'tavro-day-bench-'));
const EMAIL = 'day@example.test';

// The sinks of the recording tests: the microphone is a sink's monitor
// (remapped into a source of its own), the system's output another sink.
function soundDevices() {
  const info = pactl('info');
  const source = /Default Source: (.*)/.exec(info)[1];
  const sink = /Default Sink: (.*)/.exec(info)[1];
  const modules = ['tavro_day_mic', 'tavro_day_out'].map((name) =>
    pactl('load-module', 'module-null-sink', `sink_name=${name}`, `sink_properties=device.description=${name}`));
  modules.push(pactl('load-module', 'module-remap-source', 'master=tavro_day_mic.monitor', 'source_name=tavro_day_mic_in'));
  pactl('set-default-source', 'tavro_day_mic_in');
  pactl('set-default-sink', 'tavro_day_out');
  return () => {
    pactl('set-default-source', source);
    pactl('set-default-sink', sink);
    for (const m of modules.reverse()) pactl('unload-module', m);
  };
}

// The user's hand: clicks on what shows once the page is still, retried
// while something moving in (a dialog's zoom, a menu) takes the click, or
// while the element found is drawn again between its finding and the
// click (a card's list redrawn as a transcript arrives).
function hand(session) {
  const click = async (css, text = '', timeoutMs = 30000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await clickWhenStill(session, css, text, timeoutMs);
      } catch (e) {
        if (Date.now() > deadline || !/intercepted|not interactable|stale|no such element/i.test(String(e.message))) throw e;
        await sleep(300);
      }
    }
  };
  const see = (script, { args = [], timeoutMs = 60000 } = {}) => session.waitFor(script, { args, timeoutMs });
  // A detail tab, clicked again while the page shows another: a detail
  // page drawn anew as its file's state comes in starts on its first tab.
  const tab = async (key) => {
    for (let attempt = 1; ; attempt++) {
      await click(`[role="tab"][data-tab-key="${key}"]`);
      try {
        return await see(`return document.querySelector('[data-page="home-detail"]')?.dataset.tab === arguments[0]`, { args: [key], timeoutMs: 5000 });
      } catch (e) {
        if (attempt === 4) throw e;
      }
    }
  };
  return { click, see, tab, type: (css, text) => typeInto(session, css, text) };
}

// The program's windows on screen (X ids).
const visibleWindows = (pid) => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', ''], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .trim()
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
};

// Answers the file dialog that `open` brings up with `path`, typed into
// its location line as keys.
async function answerFileDialog(program, open, path) {
  const pid = program.pid();
  const before = new Set(visibleWindows(pid));
  // A click on a menu still moving in may miss: the menu is opened again.
  let dialog = null;
  for (let attempt = 0; attempt < 3 && !dialog; attempt++) {
    await open();
    dialog = await until('the file dialog', () => visibleWindows(pid).find((w) => !before.has(w)), 15000).catch(() => null);
    if (!dialog) execFileSync('xdotool', ['key', 'Escape']);
  }
  assert.ok(dialog, 'the file dialog opened');
  const done = () => !visibleWindows(pid).includes(dialog);
  for (let attempt = 0; attempt < 4 && !done(); attempt++) {
    execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await sleep(400);
    execFileSync('xdotool', ['type', '--clearmodifiers', '--delay', '8', path]);
    await sleep(300);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Return']);
    for (let i = 0; i < 60 && !done(); i++) await sleep(100);
  }
  assert.ok(done(), 'the file dialog closed');
}

const service = await startAccountService();
service.aiText.summary = () => '### Decisions\n\n- The tones were heard at [00:00]\n- Another meeting next week';
const restoreSound = soundDevices();
const bin = join(work, 'bin');
mkdirSync(bin);
// Zoom, installed as the desktop lists it, for the meeting monitor to watch.
copyFileSync(execFileSync('which', ['pacat'], { encoding: 'utf8' }).trim(), join(bin, 'zoom'));
chmodSync(join(bin, 'zoom'), 0o755);
const mic = bursts(join(work, 'mic.wav'), [250, 350, 250]);
const importSource = join(work, 'import-source.wav');
execFileSync('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', importSource, 'synth', '0.6', 'sine', '250', 'pad', '0', '0.4', 'repeat', '19']);

const program = await startProgram({
  seed: (dataDir) => {
    seedModel(dataDir);
    const apps = join(dataDir, '..', 'applications');
    mkdirSync(apps, { recursive: true });
    writeFileSync(join(apps, 'zoom.desktop'), '[Desktop Entry]\nType=Application\nName=Zoom\nExec=zoom %U\n');
    const config = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, 'service-settings.json'), JSON.stringify({ accountBaseUrl: service.baseUrl, accountIv: service.iv }));
  },
  extraEnv: { PATH: `${bin}:${process.env.PATH}` },
});
const { session } = program;
const db = join(appDataDir(program.home), 'tavro.db');
const user = hand(session);
const main = await session.windowHandle();
const fileIds = () => sql(db, 'SELECT id FROM files ORDER BY id').map((r) => r.id);
const transcribed = (id) => sql(db, `SELECT count(*) AS n FROM transcription_results WHERE fileId = ${id}`)[0].n > 0;

// The new file's detail page, once the library has it.
async function newFile(before) {
  const id = await until('the new file', () => fileIds().find((i) => !before.includes(i)) ?? null, 60000);
  await user.see(`return !!document.querySelector('[data-testid="file-card"][data-file-id="' + arguments[0] + '"]')`, { args: [id] });
  return id;
}

const steps = {
  async record() {
    const before = fileIds();
    await user.click('[data-control="record"]');
    await user.see(`return window.__tavroAutomation.getState().recorder.sessionStatus === 'recording'`);
    await play('tavro_day_mic', mic);
    await user.see(`return window.__tavroAutomation.getState().recorder.recordingTime >= 3`);
    await user.click('[data-control="done"]');
    const id = await newFile(before);
    await until('its transcript', () => transcribed(id), 120000);
    return id;
  },
  async summarize(id) {
    // Its page drawn, not only the address changed: a click on the tab
    // before would land on the page going away.
    await user.see(`return location.hash === '#/home/detail/' + arguments[0] &&
      document.querySelector('[data-page="home-detail"]')?.dataset.fileId === String(arguments[0])`, { args: [id] });
    // The page may still go back to its first tab before the button is hit.
    for (let attempt = 1; ; attempt++) {
      await user.tab('2');
      try {
        await user.click('[data-control="summarize-now"]', '', 10000);
        break;
      } catch (e) {
        if (attempt === 3) throw e;
      }
    }
    await user.see(`return (document.querySelector('.detail-summary-viewer')?.innerText ?? '').includes('Decisions')`);
  },
  async import(hour) {
    const file = join(work, `import ${hour}.wav`);
    copyFileSync(importSource, file);
    const before = fileIds();
    await answerFileDialog(program, async () => {
      await user.click('[data-control="add-menu"]');
      await user.click('.ant-dropdown-menu-item', 'Import File');
    }, file);
    const id = await newFile(before);
    await until('its transcript', () => transcribed(id), 120000);
    rmSync(file);
    // Its card opened on its transcript.
    await user.click(`[data-testid="file-card"][data-file-id="${id}"]`);
    await user.tab('1');
    await user.see(`return document.querySelectorAll('[data-testid="segment"]').length > 0`);
  },
  async settingsWindow() {
    const known = await session.windowHandles();
    await user.click('[data-control="open-settings"]');
    const handle = await until('the settings window', async () => (await session.windowHandles()).find((h) => !known.includes(h)) ?? null, 30000);
    await session.switchToWindow(handle);
    await waitForPageReady(session);
    for (const route of ['/setting/foundation', '/setting/shortcut']) {
      await user.click(`[data-nav="${route}"]`);
      await user.see(`return location.hash.includes(arguments[0])`, { args: [route] });
    }
    await user.click('[data-testid="window-title-bar"] > div:last-child > button:last-child').catch(() => {});
    await until('the settings window to close', async () => !(await session.windowHandles()).includes(handle), 30000);
    await session.switchToWindow(main);
  },
  // A meeting program starts playing: the meeting bar's window opens and
  // offers to record; "Ignore" puts it away.
  async meetingBar() {
    const known = await session.windowHandles();
    const player = spawn(join(bin, 'zoom'), ['--device=tavro_day_out', '/dev/zero'], { stdio: 'ignore' });
    try {
      const bar = await until('the bar window', async () => (await session.windowHandles()).find((h) => !known.includes(h)) ?? null, 30000);
      await session.switchToWindow(bar);
      await user.see(`return document.querySelector('[data-page="meeting-recorder"]')?.dataset.view === 'prompt'`).catch(async (e) => {
        const shown = await session.execute(`return { url: location.href, pages: [...document.querySelectorAll('[data-page]')].map((p) => p.dataset.page + ':' + (p.dataset.view ?? '')) }`);
        throw new Error(`${e.message}; the new window shows ${JSON.stringify(shown)}`);
      });
      // Its window may close before WebDriver answers the click.
      await user.click('[data-control="bar-ignore"]').catch(() => {});
      await until('the bar to close', async () => !(await session.windowHandles()).includes(bar), 30000);
    } finally {
      player.kill();
      await session.switchToWindow(main);
    }
  },
  async search() {
    await user.type('[data-testid="search-box"] input, input[data-testid="search-box"]', 'alpha');
    await user.see(`return document.querySelectorAll('[data-testid="search-card"], [data-testid="file-card"]').length > 0`);
    await user.click('.ant-input-clear-icon');
    await user.see(`return !(document.querySelector('[data-testid="search-box"] input, input[data-testid="search-box"]')?.value)`);
  },
};

// An hour's batch, in order; STEPS names a part of it (to find which
// step a growth comes with).
let recorded = [];
const hourSteps = {
  record: async () => {
    recorded = [];
    for (let i = 0; i < 2; i++) recorded.push(await steps.record());
  },
  summarize: async () => {
    for (const id of recorded) {
      await user.click(`[data-testid="file-card"][data-file-id="${id}"]`);
      await steps.summarize(id);
    }
  },
  import: (hour) => steps.import(hour),
  meeting: () => steps.meetingBar(),
  settings: () => steps.settingsWindow(),
  search: () => steps.search(),
};
const stepNames = {
  record: 'two recordings with their transcripts',
  summarize: 'their summaries',
  import: 'an import transcribed and opened',
  meeting: 'the meeting bar offered and put away',
  settings: 'the settings window opened on two pages and closed',
  search: 'a search',
};
const batch = (process.env.STEPS ?? Object.keys(hourSteps).join(',')).split(',');
for (const step of batch) assert.ok(step in hourSteps, `no step ${step} (${Object.keys(hourSteps).join(', ')})`);

// The program idles, then every process of it is read.
async function reading(label) {
  await sleep(idleSeconds * 1000);
  const facts = programFacts(program.pid());
  return { label, facts, at: Date.now() };
}
const total = (r, key) => r.facts.reduce((n, f) => n + f[key], 0);

try {
  await waitForPageReady(session);
  await session.execute(`localStorage.setItem('tavro.meeting-monitor.settings.v1', JSON.stringify({ enabled: true, selectedApplicationIds: ['zoom'] }))`);
  await seedGuideFinished(session);
  await user.see(`return window.__tavroAutomation.ports.meetingMonitor.nativeStatus()?.status === 'started'`, { timeoutMs: 30000 });
  // Signed in from the settings window's account entry by an e-mail code.
  {
    const known = await session.windowHandles();
    await user.click('[data-control="open-settings"]');
    const handle = await until('the settings window', async () => (await session.windowHandles()).find((h) => !known.includes(h)) ?? null, 30000);
    await session.switchToWindow(handle);
    await waitForPageReady(session);
    await user.click('[data-testid="setting-account-entry"]');
    await user.click('[data-testid="login-email"]');
    await user.type('[data-testid="login-code-form"] [data-testid="code-form-email"]', EMAIL);
    await user.click('[data-testid="login-code-form"] [data-testid="code-form-send"]');
    const code = await until('the e-mail code', () => service.emailCode(EMAIL, 'sign_in'), 20000);
    await user.type('[data-testid="login-code-form"] [data-testid="code-form-code"]', code);
    await user.click('[data-testid="login-code-form"] [data-testid="code-form-submit"]');
    await user.see(`return !document.querySelector('[data-testid="login-modal"]')?.getClientRects().length`);
    await user.click('[data-testid="window-title-bar"] > div:last-child > button:last-child').catch(() => {});
    await until('the settings window to close', async () => !(await session.windowHandles()).includes(handle), 30000);
    await session.switchToWindow(main);
  }

  const readings = [];
  const started = Date.now();
  const hourTimes = [];
  for (let hour = 1; hour <= hours; hour++) {
    const t0 = Date.now();
    for (const step of batch) await hourSteps[step](hour);
    hourTimes.push((Date.now() - t0) / 1000);
    if (hour === 1 || hour === hours) readings.push(await reading(`after hour ${hour}`));
    else readings.push({ label: `after hour ${hour}`, facts: programFacts(program.pid()), at: Date.now(), busy: true });
  }
  const first = readings[0];
  const last = readings.at(-1);
  console.log(`a day of use: ${hours} hours at speed (an hour: ${batch.map((b) => stepNames[b]).join(', ')}; ` +
    `${((Date.now() - started) / 60000).toFixed(1)} min ` +
    `in all, an hour ${hourTimes.map((t) => t.toFixed(0)).join('/')} s; read after ${idleSeconds} s of idle:`);
  console.log(`  ${sql(db, 'SELECT count(*) AS n FROM files')[0].n} files, ${sql(db, 'SELECT count(*) AS n FROM summary_results')[0].n} summaries`);
  const rows = [];
  for (const f of last.facts) {
    const then = first.facts.find((g) => g.pid === f.pid);
    rows.push(
      `    ${roleOf(f, program.pid()).padEnd(8)} pid ${f.pid}: resident ${then ? mb(then.rss) : '(new)'} → ${mb(f.rss)}` +
        (then ? ` (${(f.rss / then.rss).toFixed(2)}x)` : '') +
        `, descriptors ${then?.fds ?? '-'} → ${f.fds}, threads ${then?.threads ?? '-'} → ${f.threads}`,
    );
  }
  for (const g of first.facts) if (!last.facts.some((f) => f.pid === g.pid)) rows.push(`    ${roleOf(g, program.pid()).padEnd(8)} pid ${g.pid}: gone (was ${mb(g.rss)})`);
  console.log('  each process, after the first hour → after the day:');
  for (const r of rows) console.log(r);
  console.log(`  all together: resident ${mb(total(first, 'rss'))} → ${mb(total(last, 'rss'))} (${(total(last, 'rss') / total(first, 'rss')).toFixed(2)}x), ` +
    `descriptors ${total(first, 'fds')} → ${total(last, 'fds')}, threads ${total(first, 'threads')} → ${total(last, 'threads')}, ` +
    `processes ${first.facts.length} → ${last.facts.length}`);
  // The main process and the main window's web process by pid, all of them together.
  const series = (pick) => readings.map((r) => pick(r)).join(', ');
  const of = (pid, key) => (r) => r.facts.find((f) => f.pid === pid)?.[key] ?? '-';
  console.log(`  at each hour's end (busy, but for the first and the last), resident MB:`);
  for (const f of first.facts) console.log(`    ${roleOf(f, program.pid()).padEnd(8)} pid ${f.pid}: ${series((r) => { const v = of(f.pid, 'rss')(r); return typeof v === 'number' ? (v / 1048576).toFixed(0) : v; })}`);
  console.log(`    all      ${series((r) => (total(r, 'rss') / 1048576).toFixed(0))}; descriptors ${series((r) => total(r, 'fds'))}; threads ${series((r) => total(r, 'threads'))}`);
  console.log('  goal: resident after the day at most 1.2x after the first hour; no more descriptors or threads');
} catch (e) {
  if (process.env.FAIL_SHOT) writeFileSync(process.env.FAIL_SHOT, await session.screenshot());
  throw e;
} finally {
  await program.stop();
  await service.close();
  restoreSound();
  rmSync(work, { recursive: true, force: true });
}
