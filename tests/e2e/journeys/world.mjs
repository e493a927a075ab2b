// The world a user journey runs in: the built program under the test
// script's Xvfb with openbox managing its windows, on a home of its own that
// outlives restarts (so a second start finds the first one's library), the
// fake account service and Google provider it talks to, and the browser
// stand-in as the desktop's handler of web links. Journeys drive the program
// by WebDriver clicks and keys only; they read what it did through the DOM,
// its data folder, the keyring and the fakes' records.
//
// Every main step is saved as screenshots/<journey>/<lang>/NN-step.png, and
// the journey's end puts them side by side (English beside Chinese) in
// screenshots/<journey>/contact-sheet.png with ImageMagick's montage.
// A program started with `lang: 'zh'` runs in a Chinese desktop session (a
// zh_CN.UTF-8 locale of our own), whose language the interface follows
// until the user picks one; chooseLanguage() picks one in the settings
// window as a user does.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startAccountService } from '../../fakes/account-service.mjs';
import { startOAuthProvider } from '../../fakes/oauth-provider.mjs';
import { sql } from '../recording-world.mjs';
import {
  appDataDir,
  clickWhenStill,
  makeHome,
  pageStill,
  pointHomeAtFakes,
  programPath,
  startProgram,
  typeInto,
  until,
  visibleElement,
  waitForPageReady,
} from '../webdriver.mjs';

export const LANGUAGES = ['en', 'zh'];
export const APP_ID = 'com.brantoric.tavrodesktop';
export const SESSION_ITEM = 'tavro.auth.session.v2';
const GOOGLE_CLIENT = { clientId: 'tavro-journey.apps.test', clientSecret: 'journey-client-secret' };
const here = dirname(fileURLToPath(import.meta.url));
// A local-storage value as WebKit wrote it: UTF-16 (code units of ASCII
// text have a zero high byte), else UTF-8.
function storedText(bytes) {
  const utf16 = bytes.length % 2 === 0 && bytes.some((b, i) => i % 2 === 1 && b === 0);
  return bytes.toString(utf16 ? 'utf16le' : 'utf8');
}

export const screenshotRoot = join(here, 'screenshots');

// Requests to the fakes go straight to 127.0.0.1.
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

// The root window's check property, or null while the display does not open.
const rootCheck = () => {
  try {
    return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
};
// Whether a window manager owns the screen: the root names its check
// window, and that window still exists and names itself. A manager that
// has exited leaves the root's property behind, naming a window gone.
const windowManagerRuns = () => {
  const id = /window id # (0x[0-9a-f]+)/i.exec(rootCheck() ?? '')?.[1];
  if (!id) return false;
  try {
    const own = execFileSync('xprop', ['-id', id, '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return /window id # (0x[0-9a-f]+)/i.exec(own)?.[1]?.toLowerCase() === id.toLowerCase();
  } catch {
    return false;
  }
};

// openbox on the test display, unless a window manager runs there already:
// answers its stop, or nothing to stop. A busy machine can take it several
// seconds.
async function startWindowManager(folder) {
  // A server just started on a loaded machine may not take connections yet.
  await until(`the display ${process.env.DISPLAY}`, () => rootCheck() !== null, 30000);
  if (windowManagerRuns()) return async () => {};
  const wm = spawn('openbox', ['--sm-disable'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: folder, XDG_CONFIG_HOME: join(folder, 'config'), XDG_CACHE_HOME: join(folder, 'cache') },
  });
  // It writes its messages to both streams.
  let said = '';
  wm.stdout.on('data', (d) => (said += d));
  wm.stderr.on('data', (d) => (said += d));
  const exited = new Promise((r) => wm.once('exit', r));
  await until('openbox to manage the screen', () => windowManagerRuns() || wm.exitCode !== null, 30000).catch(() => {});
  if (!windowManagerRuns()) {
    wm.kill();
    throw new Error(`openbox did not manage the screen (${wm.exitCode === null ? 'it runs' : `it exited ${wm.exitCode}`}): ${said.trim()}`);
  }
  return async () => {
    if (wm.exitCode === null) wm.kill('SIGTERM');
    await exited;
  };
}

// The environment of a desktop session in `lang`: English is the test
// machine's own; Chinese needs a zh_CN.UTF-8 locale, compiled once per
// machine into a folder of ours (the system has only C locales).
function sessionLocale(lang) {
  if (!lang || lang === 'en') return { LANG: 'C.UTF-8', LANGUAGE: 'en_US' };
  if (lang !== 'zh') throw new Error(`no desktop session for ${lang}`);
  const locales = join(tmpdir(), `tavro-e2e-locales-${process.getuid?.() ?? 0}`);
  if (!existsSync(join(locales, 'zh_CN.UTF-8', 'LC_CTYPE'))) {
    mkdirSync(locales, { recursive: true });
    const part = join(locales, `zh_CN.UTF-8.${process.pid}`);
    // localedef warns of the charmap's unused characters and exits 1 while
    // still writing the locale; the written LC_CTYPE is what counts.
    try {
      execFileSync('localedef', ['-i', 'zh_CN', '-f', 'UTF-8', part], { stdio: 'ignore' });
    } catch {}
    assert.ok(existsSync(join(part, 'LC_CTYPE')), 'localedef wrote the zh_CN.UTF-8 locale');
    rmSync(join(locales, 'zh_CN.UTF-8'), { recursive: true, force: true });
    execFileSync('mv', [part, join(locales, 'zh_CN.UTF-8')]);
  }
  // GTK picks XIM for a Chinese locale, and without an input method server
  // XIM drops the modifiers of typed keys ("@" arrives as "2"): the simple
  // input method stands in for the one a Chinese desktop runs.
  return { LOCPATH: locales, LANG: 'zh_CN.UTF-8', LANGUAGE: 'zh_CN', GTK_IM_MODULE: 'gtk-im-context-simple' };
}

// A home whose program talks to the fakes.
function journeyHome(service, google) {
  const home = makeHome();
  return { path: home, ...pointHomeAtFakes(home, service, google, GOOGLE_CLIENT) };
}

// The pictures of a journey, English beside Chinese, one row per step (by
// its name), the rows in the order the steps first came.
function contactSheet(folder) {
  if (!existsSync(folder)) return null;
  const rows = new Map();
  for (const lang of LANGUAGES) {
    if (!existsSync(join(folder, lang))) continue;
    for (const file of readdirSync(join(folder, lang))) {
      const m = /^(\d+)-(.+)\.png$/.exec(file);
      if (!m) continue;
      const row = rows.get(m[2]) ?? { order: Infinity, files: {} };
      row.order = Math.min(row.order, Number(m[1]));
      row.files[lang] = join(folder, lang, file);
      rows.set(m[2], row);
    }
  }
  if (!rows.size) return null;
  const args = [];
  for (const [step, row] of [...rows].sort((a, b) => a[1].order - b[1].order || a[0].localeCompare(b[0])))
    for (const lang of LANGUAGES) args.push('-label', `${lang}: ${step}`, row.files[lang] ?? 'xc:white');
  const sheet = join(folder, 'contact-sheet.png');
  execFileSync('montage', [...args, '-tile', `${LANGUAGES.length}x`, '-geometry', '640x400>+6+6', '-pointsize', '14', '-background', '#e8e8ec', sheet]);
  return sheet;
}

// Interface texts of the window (controls, titles, labels, placeholders,
// tips) that hold a word in Latin letters: in a Chinese window each one is
// an untranslated string unless it is a name (products, formats, the
// user's own titles and e-mail addresses are left to the caller).
const LATIN_TEXTS = `
  const texts = new Set();
  const visible = (e) => e.getClientRects().length > 0;
  const css = 'button, [role="tab"], [role="button"], [role="menuitem"], h1, h2, h3, label, .ant-modal-title, .ant-select-selection-item,'
    + ' .ant-empty-description, .ant-tooltip-inner, .ant-message-notice-content, .tv-settings-row-title, .tv-settings-row-desc, .ant-dropdown-menu-title-content';
  for (const e of document.querySelectorAll(css)) if (visible(e)) texts.add(e.innerText.trim());
  for (const e of document.querySelectorAll('[placeholder], [aria-label]:not([role="img"]), [title]'))
    if (visible(e)) for (const a of ['placeholder', 'aria-label', 'title']) if (e.getAttribute(a)) texts.add(e.getAttribute(a).trim());
  return [...texts].filter((t) => /[A-Za-z]{2,}/.test(t));`;

/**
 * The world of one journey, `name` naming its screenshot folder. Call at a
 * test file's top level; the fakes and openbox start before its tests and
 * everything stops after them, and the contact sheet is made.
 */
export function journey(name) {
  const folder = join(screenshotRoot, name);
  const homes = [];
  const counters = new Map();
  let stopWindowManager = async () => {};
  let scratch = '';

  const world = {
    /** The fake account service and the fake Google provider. */
    service: undefined,
    google: undefined,
    /** The running program (startProgram's handle), its session, its home. */
    program: undefined,
    session: undefined,
    home: undefined,
    mainHandle: undefined,
    settingsHandle: undefined,
    /** The language the screenshots are filed under. */
    lang: 'en',
    get dataDir() {
      return appDataDir(world.home.path);
    },
    get db() {
      return join(world.dataDir, 'tavro.db');
    },
    /** Rows of the program's database. */
    sql: (query) => sql(world.db, query),

    /**
     * Starts the program: on a new home (`fresh`, or at the first start) or on
     * the last one. `lang` the desktop session's language, `seed(dataDir)`
     * fills a new home's data folder, `program` another build of the
     * program, `extraEnv` more environment; `watchExit` as startProgram's.
     */
    async start({ fresh = false, lang = world.lang, seed, program = programPath, extraEnv = {}, watchExit = false, ready = true } = {}) {
      await world.stop();
      if (fresh || !world.home) {
        world.home = journeyHome(world.service, world.google);
        homes.push(world.home);
      }
      world.lang = lang;
      world.program = await startProgram({
        home: world.home.path,
        seed,
        program,
        watchExit,
        extraEnv: { ...world.home.env, ...sessionLocale(lang), ...extraEnv },
      });
      world.session = world.program.session;
      world.mainHandle = await world.session.windowHandle();
      world.settingsHandle = undefined;
      if (ready) await waitForPageReady(world.session);
      return world.program;
    },
    /** Ends the running program (its home stays for the next start). */
    async stop() {
      const program = world.program;
      world.program = undefined;
      world.session = undefined;
      await program?.stop();
    },

    /** Interface texts with Latin words in the window (see LATIN_TEXTS). */
    latinTexts: () => world.session.execute(LATIN_TEXTS),

    /** Saves the current window as the journey's next step in its language;
     *  in Chinese also lists the step's Latin interface texts beside it. */
    async shot(step, { screen = false } = {}) {
      const n = (counters.get(world.lang) ?? 0) + 1;
      counters.set(world.lang, n);
      const dir = join(folder, world.lang);
      mkdirSync(dir, { recursive: true });
      const file = join(dir, `${String(n).padStart(2, '0')}-${step}.png`);
      await pageStill(world.session).catch(() => {});
      // The whole screen as openbox shows it, or the web view of the window.
      if (screen) execFileSync('import', ['-window', 'root', file]);
      else writeFileSync(file, await world.session.screenshot());
      if (world.lang === 'zh') writeFileSync(file.replace(/\.png$/, '.latin.txt'), (await world.latinTexts()).join('\n') + '\n');
      return file;
    },

    /** Clicks the first visible element of `css` holding `text` once the
     *  page is still (a popup or dialog moving in would take the click
     *  where it no longer is). */
    click: (css, text, timeoutMs) => clickWhenStill(world.session, css, text, timeoutMs),
    type: (css, text) => typeInto(world.session, css, text),
    element: (css, text, timeoutMs) => visibleElement(world.session, css, text, timeoutMs),
    /** Presses keys in the focused window: strings or WebDriver key codes. */
    async keys(...keys) {
      const actions = [];
      for (const k of keys) actions.push({ type: 'keyDown', value: k });
      for (const k of [...keys].reverse()) actions.push({ type: 'keyUp', value: k });
      await world.session.performActions([{ type: 'key', id: 'keyboard', actions }]);
      await world.session.releaseActions();
    },
    /** Waits until the script (a function body) gives a true value. */
    waitFor: (script, options) => world.session.waitFor(script, options),
    /** Waits until the script gives `want`; a failure names what it gave last. */
    waitForValue: (script, want, options) => world.session.waitForValue(script, want, options),
    /** Waits until the window's text shows `text` (a string or one of a language table). */
    waitForText(text, timeoutMs = 30000) {
      return world.session.waitFor(`return document.body.innerText.includes(arguments[0])`, { args: [text], timeoutMs });
    },
    bodyText: () => world.session.execute(`return document.body.innerText`),

    /** The box of the first element of `css` in the window, in CSS pixels (the screenshots' own). */
    rectOf: (css) =>
      world.session.execute(
        `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
         return r ? { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) } : null`,
        [css],
      ),
    /** The current window's place on the screen. */
    windowRect: () => world.session.cmd('GET', '/window/rect'),
    /** The share of dark pixels in a box of a screenshot: how much ink a mark there takes. */
    inkOf: (file, { x, y, width, height }) =>
      Number(
        execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-colorspace', 'Gray', '-threshold', '60%', '-format', '%[fx:1-mean]', 'info:'], {
          encoding: 'utf8',
        }),
      ),
    /** The colour of one pixel of a screenshot, as "#RRGGBB". */
    pixelOf: (file, x, y) =>
      /#[0-9A-F]{6}/i.exec(execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '+repage', '-depth', '8', 'txt:-'], { encoding: 'utf8' }))[0].toUpperCase(),

    /** Opens a tab of the detail page ("transcript" or "summary") by its title. */
    tab: (key) => world.click(`[role="tab"][data-tab-key="${{ summary: '2', transcript: '1' }[key]}"]`),
    /** Walks a first start's onboarding through the sample by its cues, as
     *  a new user does, up to its summary; the sample is then an ordinary file. */
    async finishGuide() {
      await world.click('[data-testid="file-card"]');
      await world.waitFor(`return !document.querySelector('[data-control="transcribe-now"]')?.disabled`);
      await world.click('[data-control="transcribe-now"]');
      await world.waitFor(`return !!document.querySelector('[data-testid="summary-tab-cue"]')`, { timeoutMs: 60000 });
      await world.tab('summary');
      await world.click('[data-control="summarize-now"]');
      await world.waitFor(
        `return !document.querySelector('[data-testid="detail-guide-block"], [data-testid="guide-blocking-layer"], .detail-guide-hand')
           && (document.querySelector('.detail-summary-viewer')?.innerText ?? '').trim().length > 0`,
        { timeoutMs: 60000 },
      );
    },

    /** Switches WebDriver to main-page. */
    inMain: () => world.session.switchToWindow(world.mainHandle),
    /** Waits for a window that is not one of `known`, switches to it and answers its handle. */
    async inNewWindow(known, timeoutMs = 30000) {
      const handle = await until('a new window', async () => (await world.session.windowHandles()).find((h) => !known.includes(h)) ?? null, timeoutMs);
      await world.session.switchToWindow(handle);
      return handle;
    },
    /** Opens the settings window by its button in the library column (or
     *  goes to it when open) and switches WebDriver to it. */
    async openSettings() {
      if (world.settingsHandle && (await world.session.windowHandles()).includes(world.settingsHandle)) {
        await world.session.switchToWindow(world.settingsHandle);
        return world.settingsHandle;
      }
      await world.inMain();
      const known = await world.session.windowHandles();
      await world.click('[data-control="open-settings"]');
      world.settingsHandle = await world.inNewWindow(known);
      await waitForPageReady(world.session);
      await world.waitFor(`return !!document.querySelector('[data-page="setting"]')`);
      return world.settingsHandle;
    },
    /** Goes to a settings page by its sidebar entry (a route such as "/setting/foundation"). */
    async settingsPage(route) {
      await world.openSettings();
      await world.click(`[data-nav="${route}"]`);
      await world.waitFor(`return location.hash.includes(arguments[0])`, { args: [route] });
    },
    /** Picks the interface language on the General page of the settings
     *  window, waits for main-page to show it and stays in the settings window. */
    async chooseLanguage(lang) {
      const index = { zh: 1, en: 2 }[lang];
      await world.settingsPage('/setting/foundation');
      await world.click('[data-testid="interface-language"]');
      await world.click(`.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option:nth-child(${index + 1})`);
      const general = { en: 'General', zh: '\u901a\u7528' }[lang];
      await world.waitFor(`return document.querySelector('h1.tv-settings-page-title')?.textContent === arguments[0]`, { args: [general] });
      await world.inMain();
      const settings = { en: 'Settings', zh: '\u8bbe\u7f6e' }[lang];
      await world.waitFor(`return document.querySelector('[data-control="open-settings"]')?.getAttribute('aria-label') === arguments[0]`, { args: [settings] });
      await world.session.switchToWindow(world.settingsHandle);
      world.lang = lang;
    },

    /** The session's record in the keyring as secret-tool finds it, or ''. */
    keyringSession() {
      try {
        return execFileSync('secret-tool', ['lookup', 'application', APP_ID, 'data-folder', world.dataDir, 'item', SESSION_ITEM], {
          encoding: 'utf8',
        }).trim();
      } catch {
        return '';
      }
    },
    /** Everything main-page's web view has written to its local storage file. */
    localStorageOnDisk() {
      const file = join(world.dataDir, 'webview', 'localstorage', 'karvo_localhost_0.localstorage');
      if (!existsSync(file)) return [];
      // WebKit keeps the values as UTF-16 blobs: read as text, they hold a
      // NUL between letters and no search of them finds anything.
      return sql(file, `SELECT key, hex(value) AS hex FROM ItemTable`).map(({ key, hex }) => ({ key, value: storedText(Buffer.from(hex, 'hex')) }));
    },
    /** A scratch folder of the journey's own. */
    get work() {
      return scratch;
    },
  };

  before(async () => {
    rmSync(folder, { recursive: true, force: true });
    scratch = execFileSync('mktemp', ['-d', join(tmpdir(), `tavro-journey-${name}-XXXXXX`)], { encoding: 'utf8' }).trim();
    stopWindowManager = await startWindowManager(join(scratch, 'openbox'));
    world.service = await startAccountService();
    world.google = await startOAuthProvider(GOOGLE_CLIENT);
  });
  after(async () => {
    await world.stop();
    await world.service?.close();
    await world.google?.close();
    await stopWindowManager();
    for (const home of homes) {
      try {
        execFileSync('secret-tool', ['clear', 'application', APP_ID, 'data-folder', appDataDir(home.path)], { stdio: 'ignore' });
      } catch {}
      rmSync(home.path, { recursive: true, force: true });
    }
    if (scratch) rmSync(scratch, { recursive: true, force: true });
    const sheet = contactSheet(folder);
    if (sheet) console.log(`# contact sheet: ${sheet}`);
  });
  return world;
}
