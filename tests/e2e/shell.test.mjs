// The real program under Xvfb, driven through WebKitWebDriver: the embedded
// page loads in "main-page", commands round-trip, events from another thread
// arrive, files are served by their decoded names, replies leave no copy
// behind, and "exit_app" answers before the process ends. (A page cannot take
// its window outside the app scheme: page-boundary.test.mjs.)
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, residentBytes, startProgram, waitForPageReady } from './webdriver.mjs';

const webDist = fileURLToPath(new URL('../../web/dist/', import.meta.url));

describe('the program in its window', () => {
  let program;
  let session;
  before(async () => {
    program = await startProgram();
    session = program.session;
    await session.timeouts({ script: 30000 });
  });
  after(async () => {
    await program?.stop();
  });

  it('loads the embedded page in main-page from the app scheme', async () => {
    const url = await session.url();
    assert.match(url, /^karvo:\/\/localhost\/(index\.html)?$/);
    // The page prepared its database and shows the home page's route.
    await waitForPageReady(session);
    assert.equal(await session.execute('return location.hash'), '#/home/detail');
    assert.equal(await session.execute('return document.title'), 'Tavro');
  });

  it('round-trips a command with its reply and rejects with the error text', async () => {
    const echoed = await session.executeAsync(
      `return await window.__KARVO_INTERNALS__.invoke('karvo_automation_echo', { value: { n: 1, s: 'é"\\n', a: [true, null] } });`,
    );
    assert.deepEqual(echoed, { n: 1, s: 'é"\n', a: [true, null] });
    // Some answers cross as values, the rest as texts the page parses: each
    // arrives as the command gave it.
    const values = [null, true, false, 0, 7, -42, 999999999999999, -999999999999999, 9007199254740992, 1.5,
      1e300, -0.25, '', '7', 'null', '{"a":1}', [], [1, 'x'], {}, { error: 'not an error' }];
    const back = await session.executeAsync(
      `const out = [];
       for (const value of args[0]) out.push(await window.__KARVO_INTERNALS__.invoke('karvo_automation_echo', { value }));
       return out;`,
      [values],
    );
    assert.deepEqual(back, values);
    const error = await session.executeAsync(
      `try { await window.__KARVO_INTERNALS__.invoke('no_such_command', {}); return 'resolved'; }
       catch (e) { return e; }`,
    );
    assert.equal(error, 'Command no_such_command not found');
    const argError = await session.executeAsync(
      `try { await window.__KARVO_INTERNALS__.invoke('set_sentry_enabled', {}); return 'resolved'; }
       catch (e) { return e; }`,
    );
    assert.equal(
      argError,
      'invalid args `enabled` for command `set_sentry_enabled`: command set_sentry_enabled missing required key enabled',
    );
  });

  it('delivers an event emitted on another thread to the page', async () => {
    const seen = await session.executeAsync(
      `const got = new Promise((ok) => {
         const stop = window.__KARVO_INTERNALS__.listen('tavro://deep-link', (p) => { stop(); ok(p); });
       });
       // The listener holds once the native side has it.
       await window.__KARVO_INTERNALS__.invoke('plugin:event|listen', { event: 'tavro://deep-link' });
       await window.__KARVO_INTERNALS__.invoke('karvo_automation_emit',
         { event: 'tavro://deep-link', payload: { url: 'tavro://open?x=1&y=</script>' } });
       return await got;`,
    );
    assert.deepEqual(seen, { url: 'tavro://open?x=1&y=</script>' });
  });

  it('serves unknown paths with index.html', async () => {
    const text = await session.executeAsync(`return await (await fetch('/setting')).text();`);
    assert.match(text, /<div id="root"><\/div>/);
  });

  it('serves built files whose names hold a space and a Chinese letter', async () => {
    const name = 'sample 指.txt';
    const served = await session.executeAsync(
      `const r = await fetch('/' + encodeURIComponent(arguments[0]));
       const body = await r.blob();
       return [r.url, body.type, await body.text()];`,
      [name],
    );
    assert.deepEqual(served, [
      'karvo://localhost/sample%20%E6%8C%87.txt',
      'text/plain',
      readFileSync(join(webDist, name), 'utf8'),
    ]);
  });

  it('starts its web processes with every JavaScript collection whole', () => {
    // The old garbage of a day's use is freed only by whole collections
    // (shell/gtk/page_heap_collection.h); the choice reaches the page only
    // through the environment of the process that runs it.
    const environment = (pid) => readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
    const webProcesses = execFileSync('pgrep', ['-P', String(program.pid()), '-f', 'WebKitWebProcess'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
    assert.ok(webProcesses.length > 0, 'a web process runs the page');
    assert.ok(!environment(program.pid()).some((entry) => entry.startsWith('JSC_useGenerationalGC=')), 'the program chose it itself');
    for (const pid of webProcesses)
      assert.ok(environment(pid).includes('JSC_useGenerationalGC=0'), `web process ${pid} collects whole`);
  });

  it('keeps no copy of a reply once the page has it', async () => {
    const pid = program.pid();
    assert.ok(pid, 'the program process');
    const echo = (count) =>
      session.executeAsync(
        `const value = 'x'.repeat(1 << 20);
         let bytes = 0;
         for (let i = 0; i < arguments[0]; i++)
           bytes += (await window.__KARVO_INTERNALS__.invoke('karvo_automation_echo', { value })).length;
         return bytes;`,
        [count],
      );
    // 40 MiB each way takes a while on a loaded machine; the point is memory, not speed.
    await session.timeouts({ script: 55000 });
    assert.equal(await echo(20), 20 << 20);
    const start = residentBytes(pid);
    // In rounds, so no one WebDriver call outlasts its own time-out.
    for (let round = 0; round < 5; round += 1) assert.equal(await echo(40), 40 << 20);
    // 200 MiB went through; a kept copy of each would show as that much.
    const grown = residentBytes(pid) - start;
    assert.ok(grown < 64 << 20, `resident size grew by ${(grown / 2 ** 20).toFixed(1)} MiB`);
  });

});

describe('exit_app in the program', () => {
  it('answers the page, then the process ends with status 0', async () => {
    const program = await startProgram({ watchExit: true });
    try {
      const s = program.session;
      await waitForPageReady(s);
      const reply = await s.executeAsync(`return { value: await window.__KARVO_INTERNALS__.invoke('exit_app', {}) };`);
      assert.deepEqual(reply, { value: null });
      assert.equal(await program.exitStatus(), 0);
    } finally {
      await program.stop();
    }
  });
});

describe('the program as a person sees it', () => {
  // The X server's own picture of the screen, as a person would see it (the
  // web view's snapshot through WebDriver is not what reaches the screen).
  const grabScreen = (file) => execFileSync('import', ['-window', 'root', file]);
  const greyStats = (file) =>
    execFileSync('convert', [file, '-colorspace', 'Gray', '-format', '%[fx:mean] %[fx:standard_deviation]', 'info:'])
      .toString().trim().split(' ').map(Number);

  it('shows main-page with the page drawn in it', async () => {
    const program = await startProgram();
    try {
      const s = program.session;
      await waitForPageReady(s);
      const rect = await s.execute(`return [window.innerWidth, window.innerHeight]`);
      assert.deepEqual(rect, [1000, 638]);
      const file = join(program.home, 'screen.png');
      const crop = join(program.home, 'main-page.png');
      let stats = [0, 0];
      for (let i = 0; i < 50; i++) {
        grabScreen(file);
        // main-page is centred on the 1280x800 screen.
        execFileSync('convert', [file, '-crop', '1000x638+140+81', '+repage', crop]);
        stats = greyStats(crop);
        if (stats[0] > 0.8 && stats[1] > 0.02) break;
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.ok(stats[0] > 0.8, `mostly light background, mean ${stats[0]}`);
      assert.ok(stats[1] > 0.02, `text drawn on it, deviation ${stats[1]}`);
      mkdirSync(join(buildDir, 'test-results'), { recursive: true });
      copyFileSync(crop, join(buildDir, 'test-results', 'main-page.png'));
    } finally {
      await program.stop();
    }
  });
});
