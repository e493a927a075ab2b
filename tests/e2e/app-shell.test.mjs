// The application shell as the desktop sees it, under Xvfb with a window
// manager (openbox) and a tray host (trayer), checked with xprop, xwininfo
// and xdotool: main-page without decorations and on the taskbar, closed to
// the tray and back, a second launch handing over a deep link, secondary
// windows, the recording shortcut, dropped files, and the tray's quit item.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { buildDir, programPath, startProgram, until, waitForPageReady } from './webdriver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = (cmd, args) => {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
};

const rootProperty = (name) => run('xprop', ['-root', name]);
const windowProperty = (id, name) => run('xprop', ['-id', id, name]);
const mapState = (id) => (run('xwininfo', ['-id', id]).match(/Map State: (\w+)/) ?? [])[1];
const clientList = () => (rootProperty('_NET_CLIENT_LIST').match(/0x[0-9a-f]+/g) ?? []).map((h) => Number(h));
const onTaskbar = (id) =>
  clientList().includes(Number(id)) && !windowProperty(id, '_NET_WM_STATE').includes('_NET_WM_STATE_SKIP_TASKBAR');
const undecorated = (id) => /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/.test(windowProperty(id, '_MOTIF_WM_HINTS'));
const activeWindow = () => Number((rootProperty('_NET_ACTIVE_WINDOW').match(/0x[0-9a-f]+/) ?? ['0'])[0]);
const geometry = (id) => {
  const out = run('xdotool', ['getwindowgeometry', '--shell', id]);
  const get = (k) => Number((out.match(new RegExp(`${k}=(-?\\d+)`)) ?? [])[1]);
  return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
};
// The tray host's panel holds our one icon: its middle is the icon.
const clickTrayIcon = (button) => {
  const panel = run('xdotool', ['search', '--name', '^panel$']).split('\n')[0];
  const g = geometry(panel);
  run('xdotool', ['mousemove', '--sync', String(g.x + Math.floor(g.width / 2)), String(g.y + Math.floor(g.height / 2)),
    'click', String(button)]);
};
const windowsOf = (pid, title) => run('xdotool', ['search', '--all', '--pid', String(pid), '--name', title === '.*' ? '' : `^${title}$`]).split('\n').filter(Boolean);

describe('the application shell on a desktop', () => {
  const helpers = [];
  let program;
  let session;
  let main;
  let pid;
  const invoke = (command, args = {}) =>
    session.executeAsync(
      `try { return { value: await window.__KARVO_INTERNALS__.invoke(arguments[0], arguments[1]) }; }
       catch (e) { return { error: e }; }`,
      [command, args],
    );
  // What the pages received of `event` since listen() was called for it.
  const listen = (event) =>
    session.execute(
      `window.__heard = window.__heard || {};
       const got = (window.__heard[arguments[0]] = []);
       window.__KARVO_INTERNALS__.listen(arguments[0], (p) => got.push(p));`,
      [event],
    );
  const heard = (event) => session.execute(`return (window.__heard || {})[arguments[0]] || [];`, [event]);

  before(async () => {
    const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
    helpers.push(wm);
    // A first start on a busy machine can take openbox several seconds.
    await until('the window manager', () => rootProperty('_NET_SUPPORTING_WM_CHECK').includes('window id'), 30000);
    const tray = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32',
      '--SetDockType', 'true', '--transparent', 'false'], { stdio: 'ignore' });
    helpers.push(tray);
    await until('the tray host', () => run('xdotool', ['search', '--class', 'trayer']), 30000);
    program = await startProgram({ watchExit: true });
    session = program.session;
    await waitForPageReady(session);
    pid = program.pid();
    assert.ok(pid, 'the program process');
    main = await until('main-page on screen', () => windowsOf(pid, 'Tavro').find((id) => mapState(id) === 'IsViewable'));
  });
  after(async () => {
    await program?.stop();
    for (const helper of helpers.reverse()) {
      helper.kill('SIGTERM');
      await new Promise((r) => (helper.exitCode !== null ? r() : helper.once('exit', r)));
    }
  });

  it('shows main-page without decorations and on the taskbar', async () => {
    assert.ok(undecorated(main), windowProperty(main, '_MOTIF_WM_HINTS'));
    await until('main-page on the taskbar', () => onTaskbar(main));
    await until('main-page focused', () => activeWindow() === Number(main));
  });

  it('hides main-page off the taskbar on a close and a tray click shows it again', async () => {
    run('xdotool', ['windowactivate', '--sync', main]);
    run('xdotool', ['key', '--clearmodifiers', 'alt+F4']);  // openbox's close: the window's close request
    await until('main-page hidden', () => mapState(main) === 'IsUnMapped');
    assert.ok(!onTaskbar(main), 'off the taskbar');
    assert.equal(program.pid(), pid, 'the process lives');
    // A click can land before a loaded panel has embedded the icon again: click
    // until the window shows, rather than once and hope.
    await until('main-page shown by the tray', async () => {
      if (mapState(main) === 'IsViewable') return true;
      clickTrayIcon(1);
      await sleep(1000);
      return mapState(main) === 'IsViewable';
    }, 30000);
    await until('main-page back on the taskbar', () => onTaskbar(main));
  });

  it('a second launch with a deep link exits 0 within 2 s and the page gets tavro://deep-link', async () => {
    await listen('tavro://deep-link');
    assert.deepEqual(await invoke('hide_main_window'), { value: null });
    await until('main-page hidden', () => mapState(main) === 'IsUnMapped');
    const started = Date.now();
    const second = spawn(programPath, ['tavro://google-oauth-success'], { env: program.env, stdio: 'ignore' });
    const code = await new Promise((r) => second.once('exit', (c) => r(c)));
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 2000, `took ${Date.now() - started} ms`);
    await until('main-page shown by the second launch', () => mapState(main) === 'IsViewable');
    await until('main-page back on the taskbar', () => onTaskbar(main));
    assert.deepEqual(await until('the deep link', async () => (await heard('tavro://deep-link')).length && heard('tavro://deep-link')),
      [{ url: 'tavro://google-oauth-success' }]);
  });

  it('a second launch without a display, behind a peer that trickles, still hands its deep link over', async () => {
    await listen('tavro://deep-link');
    assert.deepEqual(await invoke('hide_main_window'), { value: null });
    await until('main-page hidden', () => mapState(main) === 'IsUnMapped');
    // A same-user process on the single-instance socket that sends a byte
    // every 1.5 s and never ends its hand-over.
    const trickler = connect(join(program.env.XDG_RUNTIME_DIR, 'com.brantoric.tavrodesktop', 'instance.sock'));
    trickler.on('error', () => {});
    await new Promise((r, j) => { trickler.once('connect', r); trickler.once('error', j); });
    trickler.write('x');
    const trickle = setInterval(() => trickler.write('x'), 1500);
    try {
      const env = { ...program.env };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const second = spawn(programPath, ['tavro://from-a-console'], { env, stdio: 'ignore' });
      const code = await new Promise((r) => second.once('exit', (c) => r(c)));
      assert.equal(code, 0);
      await until('main-page shown by the second launch', () => mapState(main) === 'IsViewable');
      assert.deepEqual(await until('the deep link', async () => (await heard('tavro://deep-link')).length && heard('tavro://deep-link')),
        [{ url: 'tavro://from-a-console' }]);
    } finally {
      clearInterval(trickle);
      trickler.destroy();
    }
  });

  it('opens setting-main-page with its options, focuses it when open again and closes it', async () => {
    const config = { label: 'setting-main-page', title: 'Tavro Settings', url: 'index.html#/setting' };
    assert.deepEqual(await invoke('open_window', { config }), { value: null });
    const settings = await until('the settings window', () => windowsOf(pid, 'Tavro Settings').find((id) => mapState(id) === 'IsViewable'));
    assert.ok(undecorated(settings), 'a desktop-shell window draws its own frame');
    const g = geometry(settings);
    assert.deepEqual([g.width, g.height], [1000, 638]);
    run('xdotool', ['windowactivate', '--sync', main]);
    await until('main-page focused', () => activeWindow() === Number(main));
    const before = windowsOf(pid, 'Tavro Settings');
    assert.deepEqual(await invoke('open_window', { config }), { value: null });
    await until('the settings window focused', () => activeWindow() === Number(settings));
    assert.deepEqual(windowsOf(pid, 'Tavro Settings'), before, 'not built twice');
    assert.deepEqual(await invoke('close_window', { label: 'setting-main-page' }), { value: null });
    await until('the settings window gone', () => windowsOf(pid, 'Tavro Settings').length === 0);
    const refused = await invoke('open_window', { config: { ...config, url: 'https://example.invalid/' } });
    assert.match(refused.error, /^open_window refused url=https:\/\/example\.invalid\/: only pages of the app/);
  });

  it('fires recording-shortcut-triggered when the registered shortcut is pressed', async () => {
    await listen('recording-shortcut-triggered');
    const registered = await invoke('register_recording_shortcut', { input: { accelerator: ' Ctrl+Shift+F9 ', label: 'Record' } });
    assert.deepEqual(registered, { value: { accelerator: 'Ctrl+Shift+F9', label: 'Record', registered: true } });
    assert.deepEqual(await invoke('hide_main_window'), { value: null });
    await until('main-page hidden', () => mapState(main) === 'IsUnMapped');
    run('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+F9']);
    await until('main-page brought to the front', () => mapState(main) === 'IsViewable');
    assert.deepEqual(await until('the shortcut event', async () => (await heard('recording-shortcut-triggered')).length && heard('recording-shortcut-triggered')),
      [{ accelerator: 'Ctrl+Shift+F9', label: 'Record' }]);
    // A new accelerator that cannot be parsed keeps the old binding.
    const bad = await invoke('register_recording_shortcut', { input: { accelerator: 'Ctrl+Nope', label: 'x' } });
    assert.equal(bad.error, 'register recording shortcut failed: accelerator "Ctrl+Nope": "Nope" is not a key');
    assert.deepEqual(await invoke('get_recording_shortcut_registration'), registered);
    assert.deepEqual(await invoke('clear_recording_shortcut'), { value: { accelerator: null, label: null, registered: false } });
  });

  it('announces files dragged onto main-page and dropped there', async () => {
    await listen('desktop-file-drag-drop');
    const file = join(program.home, 'dropped meeting.wav');
    writeFileSync(file, 'RIFF');
    const source = spawn(join(buildDir, 'tests', 'e2e-tools', 'drag-source'), [file], { env: program.env, stdio: 'ignore' });
    helpers.push(source);
    const sourceWindow = await until('the drag source', () =>
      run('xdotool', ['search', '--onlyvisible', '--name', '^tavro-drag-source$']).split('\n')[0]);
    run('xdotool', ['windowactivate', '--sync', main]);
    const from = geometry(sourceWindow);
    const to = geometry(main);
    run('xdotool', ['mousemove', '--sync', String(from.x + 40), String(from.y + 40), 'mousedown', '1']);
    for (let i = 1; i <= 12; i++) {
      const x = from.x + 40 + Math.round(((to.x + 500 - from.x - 40) * i) / 12);
      const y = from.y + 40 + Math.round(((to.y + 300 - from.y - 40) * i) / 12);
      run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
      await sleep(30);
    }
    await until('the drag entering main-page', async () => (await heard('desktop-file-drag-drop')).some((e) => e.kind === 'enter'));
    run('xdotool', ['mouseup', '1']);
    const events = await until('the drop', async () => {
      const got = await heard('desktop-file-drag-drop');
      return got.some((e) => e.kind === 'drop') && got;
    });
    const enter = events.find((e) => e.kind === 'enter');
    const drop = events.find((e) => e.kind === 'drop');
    assert.deepEqual(enter.paths, [file]);
    assert.deepEqual(drop.paths, [file]);
    assert.equal(typeof drop.position.x, 'number');
    for (const over of events.filter((e) => e.kind === 'over')) assert.deepEqual(over.paths, []);
  });

  it('ends the process with 0 through the tray item 关闭', async () => {
    // The menu grabs the pointer and keyboard while it is open.
    const menuOpen = () => windowsOf(pid, '.*').some((id) => mapState(id) === 'IsViewable' &&
      windowProperty(id, '_NET_WM_WINDOW_TYPE').includes('_NET_WM_WINDOW_TYPE_POPUP_MENU'));
    await until('the tray menu open', async () => {
      if (menuOpen()) return true;
      clickTrayIcon(3);
      await sleep(1000);
      return menuOpen();
    }, 30000);
    run('xdotool', ['key', 'Down', 'Return']);
    assert.equal(await program.exitStatus(), 0);
  });
});
