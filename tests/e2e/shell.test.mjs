// The real program under Xvfb, driven through WebKitWebDriver: the embedded
// page loads in "main-page", commands round-trip, events from another thread
// arrive, and pages outside the app scheme are refused.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { copyFileSync, mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildDir, startProgram } from './webdriver.mjs';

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
    await session.waitFor(`return document.querySelector('h1')?.textContent === 'Tavro'`);
    // The page's first command, sent as soon as it loads, found its state.
    const state = await session.waitFor(
      `const t = document.querySelector('[data-testid="native-state"]')?.textContent;
       return t && !t.endsWith('connecting') ? t : null;`,
    );
    assert.equal(state, 'Native side: ready');
  });

  it('round-trips a command with its reply and rejects with the error text', async () => {
    const echoed = await session.executeAsync(
      `return await window.__KARVO_INTERNALS__.invoke('karvo_automation_echo', { value: { n: 1, s: 'é"\\n', a: [true, null] } });`,
    );
    assert.deepEqual(echoed, { n: 1, s: 'é"\n', a: [true, null] });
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
    await session.executeAsync(
      `await window.__KARVO_INTERNALS__.invoke('karvo_automation_emit',
         { event: 'tavro://deep-link', payload: { url: 'tavro://open?x=1&y=</script>' } });`,
    );
    const shown = await session.waitFor(
      `const li = document.querySelector('[data-event="tavro://deep-link"]'); return li ? li.textContent : null;`,
    );
    assert.equal(shown, 'tavro://deep-link {"url":"tavro://open?x=1&y=</script>"}');
  });

  it('serves unknown paths with index.html', async () => {
    const text = await session.executeAsync(`return await (await fetch('/setting')).text();`);
    assert.match(text, /<div id="root"><\/div>/);
  });

  it('refuses commands from a page outside the app scheme', async () => {
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>outside</title><p>outside</p>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      await session.navigate(`http://127.0.0.1:${server.address().port}/`);
      await session.waitFor(`return document.title === 'outside'`);
      const result = await session.executeAsync(
        `const h = window.webkit?.messageHandlers?.karvo;
         if (!h) return 'no handler';
         try { const r = await h.postMessage({ c: 'karvo_automation_echo', a: '{"value":1}' });
               return JSON.parse(r); }
         catch (e) { return 'rejected: ' + e; }`,
      );
      assert.deepEqual(result, {
        ok: false,
        error: 'command karvo_automation_echo refused: the calling page is not an application page',
      });
    } finally {
      server.closeAllConnections();
      server.close();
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
      await s.waitFor(`return document.querySelector('[data-testid="native-state"]')?.textContent === 'Native side: ready'`);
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
