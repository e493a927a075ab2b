// What a page of the program cannot do, in the real program under Xvfb: make
// the program die through a text X cannot take, speak for the native side
// with one of its events, take the main set's rights by opening a window
// under one of its labels, leave the app's pages with its top frame, or read
// a file through the asset scheme once it shows none; and the operations its
// permission sets grant that answer.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { appDataDir, invokeCommand, startProgram, until, waitForPageReady, windowTitles } from './webdriver.mjs';

const assetUrl = (path) => 'asset://localhost/' + encodeURIComponent(path);

// The desktop's handler of web addresses, for the program under test: a
// script that appends each URL it is given to a file.
function seedFakeBrowser(dataDir, openedFile) {
  const xdgData = dirname(dataDir);
  const xdgConfig = join(dirname(xdgData), 'config');
  const script = join(dirname(xdgData), 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, { mode: 0o755 });
  mkdirSync(join(xdgData, 'applications'), { recursive: true });
  writeFileSync(
    join(xdgData, 'applications', 'fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  mkdirSync(xdgConfig, { recursive: true });
  writeFileSync(
    join(xdgConfig, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n',
  );
}

describe('the page boundary in the program', () => {
  let program;
  let session;
  let mainHandle;
  let opened;
  const invoke = (name, args) => invokeCommand(session, name, args);
  const openedUrls = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

  before(async () => {
    program = await startProgram({
      seed: (dataDir) => {
        opened = join(dirname(dirname(dataDir)), 'opened-urls.txt');
        seedFakeBrowser(dataDir, opened);
      },
    });
    session = program.session;
    await waitForPageReady(session);
    mainHandle = await session.windowHandle();
  });
  after(async () => {
    await program?.stop();
  });

  it('refuses texts that X cannot take as errors and stays up', async () => {
    const huge = 'x'.repeat(16 << 20);
    const past = 'title of 16777216 bytes is longer than 65536';
    assert.deepEqual(await invoke('plugin:window|set_title', { value: huge }), {
      error: `invalid args \`value\` for command \`set_title\`: ${past}`,
    });
    assert.deepEqual(await invoke('plugin:dialog|message', { message: 'm', title: huge }), {
      error: `invalid args \`title\` for command \`message\`: ${past}`,
    });
    for (const op of ['open', 'save']) {
      assert.deepEqual(await invoke(`plugin:dialog|${op}`, { options: { title: huge } }), {
        error: `invalid args \`title\` for command \`${op}\`: ${past}`,
      });
    }
    // Refused before the reply, not by the build after it.
    assert.deepEqual(await invoke('open_window', { config: { label: 'huge-title', title: huge, url: 'index.html' } }), {
      error: `window \`huge-title\`: ${past}`,
    });
    assert.deepEqual(await invoke('karvo_automation_echo', { value: 'still up' }), { value: 'still up' });
    assert.equal(await session.execute('return document.title'), 'Tavro');
    assert.ok(!program.driverLog().includes('open_window scheduled label=huge-title'), 'nothing was scheduled');
  });

  it('refuses a page’s emit of the native side’s events, which no page then receives', async () => {
    const outcome = await session.executeAsync(
      `const k = window.__KARVO_INTERNALS__;
       const forged = ['deep-link://new-url', 'tavro://deep-link', 'google-oauth-loopback-callback',
                       'google-oauth-loopback-error', 'recording-shortcut-triggered'];
       const seen = [];
       for (const event of forged) {
         k.listen(event, (p) => seen.push(event));
         await k.invoke('plugin:event|listen', { event });
       }
       const ownArrived = new Promise((ok) => k.listen('page-boundary-test', ok));
       await k.invoke('plugin:event|listen', { event: 'page-boundary-test' });
       const replies = [];
       for (const event of forged) {
         for (const [op, args] of [['emit', { event, payload: ['tavro://google-oauth-success'] }],
                                   ['emit_to', { target: 'main-page', event, payload: { code: 'c', state: 's' } }]]) {
           try { replies.push({ value: await k.invoke('plugin:event|' + op, args) }); }
           catch (e) { replies.push({ error: e }); }
         }
       }
       // A page's own event still goes through, after whatever was sent before it.
       await k.invoke('plugin:event|emit', { event: 'page-boundary-test', payload: 1 });
       await ownArrived;
       return { replies, seen };`,
    );
    const refused = (event) => ({ error: `event ${event} is sent by the program only` });
    const forged = ['deep-link://new-url', 'tavro://deep-link', 'google-oauth-loopback-callback',
                    'google-oauth-loopback-error', 'recording-shortcut-triggered'];
    assert.deepEqual(outcome.replies, forged.flatMap((e) => [refused(e), refused(e)]));
    assert.deepEqual(outcome.seen, []);
  });

  it('lets the settings window open no window of the main set, and show one that is open', async () => {
    assert.deepEqual(
      await invoke('open_window', { config: { label: 'setting-main-page', title: '设置', url: 'index.html#/setting/about' } }),
      { value: null },
    );
    const settingHandle = await until('the settings window', async () =>
      (await session.windowHandles()).find((h) => h !== mainHandle));
    await session.switchToWindow(settingHandle);
    try {
      await until('the settings page’s bridge', () =>
        session.execute('return window.__KARVO_INTERNALS__?.label').catch(() => null));
      assert.equal(await session.execute('return window.__KARVO_INTERNALS__.label'), 'setting-main-page');
      assert.deepEqual(
        await invoke('open_window', { config: { label: 'meeting-recorder-window', title: 'claimed-by-settings', url: 'index.html' } }),
        {
          error:
            'open_window refused label=meeting-recorder-window: the window `setting-main-page` cannot create a window ' +
            'that holds rights it does not hold',
        },
      );
      // A label of no set holds no right: the settings window may open it.
      assert.deepEqual(
        await invoke('open_window', { config: { label: 'of-no-set', title: 'of-no-set', url: 'index.html' } }),
        { value: null },
      );
      // main-page is open: it is shown, as before.
      assert.deepEqual(await invoke('open_window', { config: { label: 'main-page', title: 'Tavro', url: 'index.html' } }), {
        value: null,
      });
      await until('the window of no set', async () => (await session.windowHandles()).length === 3);
      assert.ok(!program.driverLog().includes('open_window scheduled label=meeting-recorder-window'));
      await new Promise((r) => setTimeout(r, 200));
      assert.equal((await session.windowHandles()).length, 3, 'no bar window was made');
      assert.ok(!windowTitles().includes('claimed-by-settings'), 'no window carries the refused title');
    } finally {
      await session.switchToWindow(mainHandle);
    }
  });

  it('keeps the top frame on the app’s pages and hands web addresses to the desktop’s browser', async () => {
    let requests = 0;
    const server = createServer((req, res) => {
      requests++;
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>outside</title><p>outside</p>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const web = `http://127.0.0.1:${server.address().port}/left-the-app`;
    const inside = join(appDataDir(program.home), 'audio', 'navigated.wav');
    mkdirSync(dirname(inside), { recursive: true });
    writeFileSync(inside, 'RIFF');
    try {
      const start = await session.execute('return location.href');
      assert.ok(start.startsWith('karvo://localhost/'), start);
      for (const target of [web, assetUrl(inside), 'data:text/html,<title>outside</title>', 'file:///etc/hostname']) {
        await session.execute(`location.href = arguments[0]`, [target]);
        // A refused navigation leaves the page as it was; one more round trip
        // through the page lets any load begin.
        await session.executeAsync(`await new Promise((r) => setTimeout(r, 100));`);
        assert.equal(await session.execute('return location.href'), start, target);
        assert.equal(await session.execute('return document.title'), 'Tavro', target);
      }
      // A person's click on a link to a new window: no window of the page's
      // own, the browser instead.
      await session.execute(
        `const a = document.createElement('a');
         Object.assign(a, { id: 'page-boundary-link', href: arguments[0], target: '_blank', textContent: 'outside' });
         Object.assign(a.style, { position: 'fixed', left: '10px', top: '10px', zIndex: 99999, background: 'white' });
         document.body.appendChild(a);`,
        [`${web}?window`],
      );
      const link = Object.values(await session.cmd('POST', '/element', { using: 'css selector', value: '#page-boundary-link' }))[0];
      await session.cmd('POST', `/element/${link}/click`, {});
      await until('the browser to get both web addresses', () => openedUrls().length === 2);
      assert.deepEqual(openedUrls().sort(), [web, `${web}?window`]);
      await session.execute(`document.getElementById('page-boundary-link').remove()`);
      assert.equal(requests, 0, 'the program itself never loaded the address');
      // The page's bridge still answers in the page that stayed.
      assert.deepEqual(await invoke('karvo_automation_echo', { value: 1 }), { value: 1 });
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });

  it('answers every asset request outside the scope alike, whether the file exists or not', async () => {
    const data = appDataDir(program.home);
    const outsideFile = join(program.home, 'outside-existing.wav');
    writeFileSync(outsideFile, 'not for pages');
    const answers = await session.executeAsync(
      `const out = [];
       for (const url of args) {
         const r = await fetch(url);
         out.push([r.status, await r.text()]);
       }
       return out;`,
      [assetUrl(outsideFile), assetUrl(join(program.home, 'outside-missing.wav')), assetUrl(join(data, 'missing.wav')),
       assetUrl('/etc'), 'asset://localhost/not-absolute'],
    );
    const refusal = [403, 'asset protocol not configured to allow the path'];
    assert.deepEqual(answers, [refusal, refusal, refusal, refusal, refusal]);
  });

  // about:blank is the one document besides the app's pages that the top
  // frame may show. An image load there takes no CORS check, so only the
  // asset scheme's own look at what the web view shows keeps the file back;
  // each load has a URL of its own, so none comes from the cache.
  it('serves no file through the asset scheme to a web view that shows no app page', async () => {
    const image = join(appDataDir(program.home), 'audio', 'blank-page.png');
    mkdirSync(dirname(image), { recursive: true });
    execFileSync('convert', ['-size', '3x2', 'xc:red', image]);
    const load = `const img = new Image();
                  return await new Promise((ok) => {
                    img.onload = () => ok(img.naturalWidth + 'x' + img.naturalHeight);
                    img.onerror = () => ok('refused');
                    img.src = args[0];
                  });`;
    const url = (n) => `${assetUrl(image)}?${n}`;
    assert.equal(await session.executeAsync(load, [url(1)]), '3x2');
    const start = await session.execute('return location.href');
    await session.execute(`location.href = 'about:blank'`);
    try {
      await until('the blank page', async () => (await session.execute('return location.href')) === 'about:blank');
      assert.equal(await session.execute('return typeof window.__KARVO_INTERNALS__'), 'undefined', 'no bridge there');
      assert.equal(await session.executeAsync(load, [url(2)]), 'refused');
      await program.waitForOutput('refused a request from a page outside the app');
    } finally {
      await session.execute(`location.href = arguments[0]`, [start]);
      await waitForPageReady(session);
    }
    assert.equal(await session.executeAsync(load, [url(3)]), '3x2', 'the app page again');
  });

  it('answers the installer kind and refuses what no set grants', async () => {
    // Built from source: no installer delivered it.
    assert.deepEqual(await invoke('plugin:app|bundle_type', {}), { value: null });
    assert.deepEqual(await invoke('plugin:deep-link|get_current', {}), { value: null });
    assert.deepEqual(await invoke('plugin:opener|reveal_item_in_dir', { paths: [program.home] }), {
      error: 'Command plugin:opener|reveal_item_in_dir not allowed by ACL',
    });
  });
});

describe('a first launch with a deep link', () => {
  it('gives the page its own launch’s link as the current one', async () => {
    const program = await startProgram({ extraArgs: ['tavro://google-oauth-success?from=launch'] });
    try {
      await waitForPageReady(program.session);
      assert.deepEqual(await invokeCommand(program.session, 'plugin:deep-link|get_current', {}), {
        value: ['tavro://google-oauth-success?from=launch'],
      });
    } finally {
      await program.stop();
    }
  });
});
