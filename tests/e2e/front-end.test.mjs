// The front end's own start-up and its windows in the real program: main-page
// migrates a legacy database and leaves its loading view for the router, the
// settings window opens through "open_window" and follows a second request,
// its file port reaches main-page's database over the window bridge, domain
// events come back mirrored, local storage is shared, and close hides
// main-page but closes the settings window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sql as query } from './recording-world.mjs';
import { appDataDir, startProgram, until, waitForPageReady } from './webdriver.mjs';

const legacyFixture = fileURLToPath(new URL('../../web/src/db/fixtures/legacy-files-with-transcript-columns.sql', import.meta.url));
const FILE_COLUMNS = [
  'id', 'title', 'titleModifiedByUser', 'originType', 'favorite', 'size', 'url', 'duration', 'isGuidePreset',
  'sourceCreatedTime', 'createTime', 'updateTime',
];

// The X window with this exact title: its size and whether it is shown.
// The tray icon's own small window may share the title; the largest
// window with it is the page's.
function xWindow(title) {
  const tree = execFileSync('xwininfo', ['-root', '-tree']).toString();
  const ids = tree.split('\n').map((l) => l.match(/^\s*(0x[0-9a-f]+) "([^"]*)"/)).filter((m) => m && m[2] === title);
  let best = null;
  for (const [, id] of ids) {
    const info = execFileSync('xwininfo', ['-id', id]).toString();
    const field = (name) => info.match(new RegExp(`${name}:\\s*(.+)`))?.[1].trim();
    const window = { width: Number(field('Width')), height: Number(field('Height')), mapped: field('Map State') === 'IsViewable' };
    if (!best || window.width * window.height > best.width * best.height) best = window;
  }
  return best;
}

// Presses the title bar's close button once the script has answered, since
// the window may be gone right after the press.
const pressClose = (session) =>
  session.execute(
    `setTimeout(() => document.querySelector('[data-testid="window-title-bar"] button[aria-label="Close"]').click(), 100)`,
  );

describe('main-page with a database of an older version', () => {
  let program;
  let db;
  before(async () => {
    program = await startProgram({
      seed: (dataDir) => execFileSync('sqlite3', [join(dataDir, 'tavro.db'), `.read ${legacyFixture}`]),
    });
    db = join(appDataDir(program.home), 'tavro.db');
    await waitForPageReady(program.session);
  });
  after(async () => {
    await program?.stop();
  });

  it('rebuilds "files" with the twelve columns and keeps every id', async () => {
    assert.deepEqual(query(db, 'PRAGMA table_info(files)').map((c) => c.name), FILE_COLUMNS);
    assert.deepEqual(query(db, 'SELECT id, title FROM files ORDER BY id'), [
      { id: 3, title: 'Weekly sync' },
      { id: 7, title: '面谈 记录' },
      { id: 12, title: 'Phone note' },
    ]);
    const state = await program.session.execute('return window.__tavroAutomation.getState().transfer');
    assert.equal(state.isFileListHydrated, true);
    assert.deepEqual(state.fileListItems.map((i) => i.file.id).sort((a, b) => a - b), [3, 7, 12]);
  });
});

describe('the windows of the front end', () => {
  let program;
  let session;
  let db;
  let mainHandle;
  let settingHandle;
  const inMain = () => session.switchToWindow(mainHandle);
  const inSetting = () => session.switchToWindow(settingHandle);

  before(async () => {
    program = await startProgram();
    session = program.session;
    db = join(appDataDir(program.home), 'tavro.db');
    await waitForPageReady(session);
    mainHandle = await session.windowHandle();
  });
  after(async () => {
    await program?.stop();
  });

  it('shows the router in main-page once the repositories are ready', async () => {
    assert.equal(await session.execute('return location.hash'), '#/home/detail');
    const log = program.logText();
    const order = ['files', 'transcription', 'summary'].map((n) => log.indexOf(`[repo-startup] init step success name=${n}`));
    assert.ok(order.every((at) => at >= 0) && order[0] < order[1] && order[1] < order[2], 'the three repositories in order');
    assert.deepEqual(query(db, 'PRAGMA table_info(files)').map((c) => c.name), FILE_COLUMNS);
  });

  it('opens the settings window through open_window on the requested page and focus', async () => {
    await session.executeAsync(
      `await window.__tavroAutomation.openSettingWindow({ route: '/setting/whole', focus: 'wholeAutoSettings' });`,
    );
    settingHandle = await until('the settings window', async () => (await session.windowHandles()).find((h) => h !== mainHandle));
    await inSetting();
    await session.timeouts({ script: 30000 });
    await session.waitFor(`return !!document.querySelector('[data-page="setting-whole"]')`);
    assert.equal(await session.execute('return window.__KARVO_INTERNALS__.label'), 'setting-main-page');
    assert.equal(await session.execute('return location.hash'), '#/setting/whole?focus=wholeAutoSettings');
    assert.equal(
      await session.execute(`return document.querySelector('[data-page="setting-whole"]')?.dataset.focus`),
      'wholeAutoSettings',
    );
    await program.waitForOutput('open_window requested label=setting-main-page');
    assert.deepEqual(await until('the settings window on the screen', () => xWindow('设置')), {
      width: 1000,
      height: 638,
      mapped: true,
    });
  });

  it('moves the open settings window to the page of a second request', async () => {
    await inMain();
    await session.executeAsync(`await window.__tavroAutomation.openSettingWindow({ route: '/setting/about' });`);
    await inSetting();
    await session.waitFor(`return !!document.querySelector('[data-page="setting-about"]')`);
    assert.equal((await session.windowHandles()).length, 2, 'no second settings window');
  });

  it('creates and removes a phone file from the settings window through main-page', async () => {
    await inSetting();
    const created = await session.executeAsync(
      `const seen = (window.__mirrored = []);
       window.__KARVO_INTERNALS__.listen('tavro://file-domain-event', (m) => seen.push(m));
       await window.__KARVO_INTERNALS__.invoke('plugin:event|listen', { event: 'tavro://file-domain-event' });
       return await window.__tavroAutomation.ports.fileCommandPort.createMobileTransferredFile({
         fileName: 'memo.m4a', url: 'asset://localhost/%2Fdata%2Faudio%2Fmemo.m4a', size: 5, duration: 2,
         createdAt: 1700000000000, receivedAt: 1700000100000 });`,
    );
    assert.equal(typeof created, 'number');
    assert.deepEqual(query(db, `SELECT id, title, originType, createTime FROM files WHERE id = ${created}`), [
      { id: created, title: 'memo', originType: 2, createTime: 1700000000000 },
    ]);
    const items = await session.waitFor(
      // The library's only file besides the guide's sample.
      `const items = window.__tavroAutomation.getState().transfer.fileListItems.filter((i) => !i.file.isGuidePreset);
       return items.length === 1 ? items.map((i) => i.file) : null;`,
    );
    assert.equal(items[0].id, created);
    assert.equal(items[0].title, 'memo');
    const mirrored = await session.execute(
      `return window.__mirrored.filter((m) => m.event.eventType === 'domain:file-created')
         .map((m) => ({ source: m.sourceLabel, fileId: m.event.payload.fileId }));`,
    );
    assert.deepEqual(mirrored, [{ source: 'main-page', fileId: created }]);

    await session.executeAsync(`await window.__tavroAutomation.ports.fileCommandPort.removeFile({ id: arguments[0] });`, [created]);
    assert.deepEqual(query(db, `SELECT id FROM files WHERE id = ${created}`), []);
    await session.waitFor(`return window.__tavroAutomation.getState().transfer.fileListItems.every((i) => i.file.isGuidePreset)`);
  });

  it('lets a request that main-page does not handle time out', async () => {
    await inSetting();
    const failed = await session.executeAsync(
      `try { await window.__tavroAutomation.ports.bridge.request('main-page', 'file:nope', undefined, 300); return 'answered'; }
       catch (e) { return e.name + ': ' + e.message; }`,
    );
    assert.equal(failed, 'RequestTimeoutError: Request timed out: event="file:nope", timeout=300ms');
  });

  it('raises "storage" in main-page for a write in the settings window', async () => {
    await inMain();
    await session.execute(
      `window.__storageSeen = []; window.addEventListener('storage', (e) => window.__storageSeen.push([e.key, e.newValue]));`,
    );
    await inSetting();
    await session.execute(`localStorage.setItem('tavro.e2e.shared.v1', JSON.stringify({ from: 'setting' }))`);
    await inMain();
    assert.deepEqual(await session.waitFor(`return window.__storageSeen.length ? window.__storageSeen : null`), [
      ['tavro.e2e.shared.v1', '{"from":"setting"}'],
    ]);
  });

  it('closes the settings window with its close button; main-page then fails a request to it at once', async () => {
    await inSetting();
    await pressClose(session);
    await inMain();
    await until('the settings window to close', async () => (await session.windowHandles()).length === 1);
    assert.equal(xWindow('设置'), null);
    const outcome = await session.executeAsync(
      `const started = performance.now();
       try { await window.__tavroAutomation.ports.bridge.request('setting-main-page', 'file:hydrate-for-device'); return 'answered'; }
       catch (e) { return { error: String(e && e.message ? e.message : e), ms: performance.now() - started }; }`,
    );
    assert.equal(outcome.error, 'window not found: setting-main-page');
    assert.ok(outcome.ms < 2000, `failed after ${outcome.ms} ms`);
  });

  it('hides main-page with its close button and keeps the program running', async () => {
    await inMain();
    assert.equal(xWindow('Tavro')?.mapped, true);
    // Where the earlier steps left it: the phone file they made was opened
    // on its arrival, as the library opens every newly arrived phone file.
    const route = await session.execute('return location.hash');
    assert.match(route, /^#\/home\/detail/);
    await pressClose(session);
    await until('main-page to be hidden', () => xWindow('Tavro')?.mapped === false);
    assert.equal(await session.execute('return location.hash'), route, 'the page still runs');
  });
});
