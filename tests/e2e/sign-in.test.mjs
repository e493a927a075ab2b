// Google sign-in's loopback listener in the real program under Xvfb: a page
// starts it, a client calls it back, and the page hears of the callback;
// Debian's Chromium shows the success page the listener answers with.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, startProgram, waitForPageReady } from './webdriver.mjs';

const run = promisify(execFile);
// The front end's own copy of Playwright drives Chromium here too.
const { chromium } = createRequire(new URL('../../web/package.json', import.meta.url))('playwright-core');

// Requests to the listener go straight to 127.0.0.1.
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

describe('the sign-in listener in the program', () => {
  let program;
  let session;

  // Starts a listener from the page, which keeps every sign-in event it hears.
  const startListener = () =>
    session.executeAsync(`
      if (!window.__signInEvents) {
        window.__signInEvents = [];
        for (const name of ['google-oauth-loopback-callback', 'google-oauth-loopback-error']) {
          window.__KARVO_INTERNALS__.listen(name, (payload) => window.__signInEvents.push({ name, payload }));
        }
      }
      return await window.__KARVO_INTERNALS__.invoke('start_google_oauth_loopback', {});`);
  const eventOf = (requestId) =>
    session.waitFor(`return window.__signInEvents.find((e) => e.payload.requestId === arguments[0]) ?? null;`, {
      args: [requestId],
    });

  before(async () => {
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
  });
  after(async () => {
    await program?.stop();
  });

  it('hands the callback URL that curl requested to the page', async () => {
    const started = await startListener();
    assert.match(started.redirectUri, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(started.requestId, /^google-oauth-\d+-\d*00$/);
    const url = `${started.redirectUri}/?state=s&code=c`;
    const { stdout } = await run('curl', ['-sS', '--noproxy', '*', '-o', '/dev/null', '-w', '%{http_code} %{content_type}', url]);
    assert.equal(stdout, '200 text/html; charset=utf-8');
    const event = await eventOf(started.requestId);
    assert.deepEqual(event, { name: 'google-oauth-loopback-callback', payload: { requestId: started.requestId, url } });
  });

  it('shows the success page in Chromium', async () => {
    const started = await startListener();
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
    });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      await page.goto(`${started.redirectUri}/?state=page&code=shown`);
      assert.equal(await page.title(), 'Login Successful \u00b7 Tavro');
      // Every image is a data URI that the browser could decode.
      const images = await page.$$eval('img', (all) => all.map((img) => [img.className, img.naturalWidth, img.naturalHeight]));
      assert.deepEqual(images, [['brand', 466, 122], ['success-icon', 232, 232], ['', 33, 25]]);
      const button = await page.locator('a.primary-action').boundingBox();
      assert.ok(button && button.width > 200, `button ${JSON.stringify(button)}`);

      mkdirSync(join(buildDir, 'test-results'), { recursive: true });
      const shot = join(buildDir, 'test-results', 'sign-in-success-page.png');
      await page.screenshot({ path: shot });
      // The screenshot shows the violet button where the page laid it out,
      // on the white card.
      const pixel = async (x, y) =>
        (await run('/usr/bin/convert', [shot, '-crop', `1x1+${Math.round(x)}+${Math.round(y)}`, '-depth', '8', 'txt:-'])).stdout;
      assert.match(await pixel(button.x + 12, button.y + button.height / 2), /#5B3DF2/i);
      assert.match(await pixel(button.x + button.width / 2, button.y - 40), /#FFFFFF/i);
      const event = await eventOf(started.requestId);
      assert.equal(event.payload.url, `${started.redirectUri}/?state=page&code=shown`);
    } finally {
      await browser.close();
    }
  });
});
