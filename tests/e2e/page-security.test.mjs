// Commands come only from the top frame of an application page: frames of
// every kind are refused by the pages' content security policy, and a
// message that does not carry the top frame's bridge key is refused natively,
// so nothing runs: no window opens, crash reporting stays off, the program
// stays up. Media plays from the shell's own media server, of all http
// origins.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startProgram, waitForPageReady, windowTitles } from './webdriver.mjs';

// The page's own calls, written once: each kind of frame tries all of them.
const attempts = `
  const calls = [
    ['open_window', { config: { label: 'opened-by-a-frame', title: 'opened-by-a-frame', url: 'index.html' } }],
    ['set_sentry_enabled', { enabled: true }],
    ['exit_app', {}],
  ];
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.karvo;
  for (const [c, args] of calls) {
    if (h) h.postMessage({ c, a: JSON.stringify(args) }).catch(() => {});
    if (h) h.postMessage('{"k":"","c":' + JSON.stringify(c) + ',"a":' + JSON.stringify(args) + '}').catch(() => {});
    try { parent.__KARVO_INTERNALS__.invoke(c, args).catch(() => {}); } catch (e) {}
  }
  parent.postMessage('frame script ran', '*');`;


describe('commands from frames', () => {
  let program;
  let session;
  let server;
  let logStart = 0;
  const requested = [];
  // A refusal reaches the poster as the object a bridge error crosses as.
  const refusedByKey = (name) => ({
    error: `command ${name} refused: the message did not come from the top frame of an application page`,
  });

  before(async () => {
    server = createServer((req, res) => {
      requested.push(req.url);
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!doctype html><title>loopback frame</title><script>${attempts}</script>`);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
    // The page's own start hands the stored crash-report choice (on unless
    // switched off) to the native side; what the frames try comes after.
    await program.waitForOutput('Sentry runtime enabled=true');
    logStart = program.driverLog().length;
  });
  after(async () => {
    await program?.stop();
    server?.closeAllConnections();
    server?.close();
  });

  it('blocks loopback, data: and blob: frames and runs no script of a srcdoc frame', async () => {
    const seen = await session.executeAsync(
      `const [loopback, attempts] = args;
       const seen = { blocked: [], ran: 0 };
       document.addEventListener('securitypolicyviolation', (e) => seen.blocked.push(e.violatedDirective + ' ' + e.blockedURI.split(':')[0]));
       window.addEventListener('message', (e) => { if (e.data === 'frame script ran') seen.ran++; });
       const script = '<script>' + attempts + '<' + '/script>';
       const frames = {
         loopback: { src: loopback },
         data: { src: 'data:text/html,' + encodeURIComponent(script) },
         blob: { src: URL.createObjectURL(new Blob([script], { type: 'text/html' })) },
         srcdoc: { srcdoc: script + '<p>srcdoc</p>' },
       };
       const loaded = Object.entries(frames).map(([kind, attrs]) => new Promise((ok) => {
         const f = document.createElement('iframe');
         Object.assign(f, attrs);
         f.onload = () => ok(kind);
         document.body.appendChild(f);
       }));
       await Promise.all(loaded);
       // A frame script that ran would have posted by now; one more turn of
       // the loop lets its message arrive.
       await new Promise((r) => setTimeout(r, 0));
       seen.srcdoc = document.querySelector('iframe[srcdoc]').contentDocument.body.textContent;
       return seen;`,
      [`http://127.0.0.1:${server.address().port}/`, attempts],
    );
    assert.deepEqual(seen.blocked.sort(), ['frame-src blob', 'frame-src data', 'frame-src http']);
    assert.equal(seen.srcdoc, 'srcdoc', 'the srcdoc frame loaded');
    assert.equal(seen.ran, 0, 'no frame script ran');
  });

  it('plays media from the shell’s media server alone of the http origins', async () => {
    const base = await session.execute('return window.__KARVO_INTERNALS__.mediaBase');
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/);
    const other = `http://127.0.0.1:${server.address().port}/`;
    const seen = await session.executeAsync(
      `const blocked = [];
       document.addEventListener('securitypolicyviolation', (e) => blocked.push(e.violatedDirective + ' ' + e.blockedURI));
       const outcomes = [];
       for (const src of args) {
         const a = new Audio();
         outcomes.push(await new Promise((ok) => {
           a.onerror = () => ok('error ' + (a.error && a.error.code));
           a.onloadedmetadata = () => ok('loaded');
           a.src = src;
           a.load();
         }));
       }
       return { blocked, outcomes };`,
      [`${other}elsewhere.wav`, `${base}${encodeURIComponent('/no/such/file.wav')}`],
    );
    assert.equal(seen.blocked.length, 1, JSON.stringify(seen));
    assert.ok(seen.blocked[0].startsWith(`media-src ${other.slice(0, -1)}`), seen.blocked[0]);
    assert.ok(!requested.includes('/elsewhere.wav'), 'no request left for the other origin');
    // The media server's refusal, not the policy, stops the second.
    assert.match(seen.outcomes[1], /^error/);
  });

  it('refuses messages without the bridge key from a child frame and from the page itself', async () => {
    const replies = await session.executeAsync(
      `const child = document.createElement('iframe');
       document.body.appendChild(child);
       const out = [];
       for (const h of [child.contentWindow.webkit.messageHandlers.karvo, window.webkit.messageHandlers.karvo]) {
         out.push(await h.postMessage({ c: 'set_sentry_enabled', a: '{"enabled":true}' }));
         out.push(await h.postMessage({ c: 'exit_app', a: '{}', k: 'not-the-key' }));
         out.push(await h.postMessage({ c: 'open_window', a: '{}', k: 1 }));
         // The bridge's own layout, with no key and with a wrong one.
         out.push(await h.postMessage('{"k":"","c":"set_sentry_enabled","a":{"enabled":true}}'));
         out.push(await h.postMessage('{"k":"not-the-key","c":"exit_app","a":{}}'));
       }
       return out;`,
    );
    const expected = [
      refusedByKey('set_sentry_enabled'), refusedByKey('exit_app'), refusedByKey('open_window'),
      refusedByKey('set_sentry_enabled'), refusedByKey('exit_app'),
    ];
    assert.deepEqual(replies, [...expected, ...expected]);
  });

  it('ran nothing that a frame or a keyless message asked for', async () => {
    // The page's own bridge still works, and its call is logged after any
    // call that ran before it.
    const value = await session.executeAsync(
      `return await window.__KARVO_INTERNALS__.invoke('set_sentry_enabled', { enabled: false });`,
    );
    assert.equal(value, null);
    await program.waitForOutput('Sentry runtime enabled=false');
    const text = program.driverLog().slice(logStart);
    assert.ok(text.includes('Sentry runtime enabled=false'), 'the page’s own call was logged');
    assert.ok(!text.includes('Sentry runtime enabled=true'), 'no frame switched crash reporting on');
    assert.ok(!text.includes('open_window requested'), 'no window was asked for');
    assert.ok(!windowTitles().includes('opened-by-a-frame'), 'no window was opened');
    assert.equal(await session.execute(`return document.title`), 'Tavro', 'the program is still up');
  });
});
