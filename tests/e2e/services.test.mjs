// The pages' services in the real program under Xvfb: files under the data
// folder, the database "tavro.db", HTTP from a loopback server, local files
// through the asset scheme, events, and the application's version.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { invokeCommand, startProgram, waitForPageReady } from './webdriver.mjs';

// The HTTP service must reach the local server directly.
process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const b64 = (text) => Buffer.from(text).toString('base64');
const text = (base64) => Buffer.from(base64, 'base64').toString();
// The asset URL of a path, as the shell's asset_url builds it.
const assetUrl = (path) => 'asset://localhost/' + encodeURIComponent(path);

describe('the pages’ services in the program', () => {
  let program;
  let session;
  let data;
  const invoke = (name, args) => invokeCommand(session, name, args);

  before(async () => {
    program = await startProgram();
    session = program.session;
    data = join(program.home, 'data', 'com.brantoric.tavrodesktop');
    await waitForPageReady(session);
  });
  after(async () => {
    await program?.stop();
  });

  it('answers the version of the context and knows the window’s label', async () => {
    assert.deepEqual(await invoke('plugin:app|version', {}), { value: '1.0.58' });
    assert.equal(await session.execute('return window.__KARVO_INTERNALS__.label'), 'main-page');
  });

  it('writes and reads a file under the data folder', async () => {
    const base = { baseDir: 'AppData' };
    assert.deepEqual(await invoke('plugin:fs|mkdir', { path: 'audio', options: { ...base, recursive: true } }), { value: null });
    assert.deepEqual(await invoke('plugin:fs|write_file', { path: 'audio/note.txt', data: b64('from the page'), options: base }), {
      value: null,
    });
    assert.equal(readFileSync(join(data, 'audio', 'note.txt'), 'utf8'), 'from the page');
    const read = await invoke('plugin:fs|read_file', { path: join(data, 'audio', 'note.txt') });
    assert.equal(text(read.value), 'from the page');
    const stat = await invoke('plugin:fs|stat', { path: 'audio/note.txt', options: base });
    assert.equal(stat.value.isFile, true);
    assert.equal(stat.value.size, 'from the page'.length);
    assert.deepEqual(await invoke('plugin:fs|remove', { path: 'audio/note.txt', options: base }), { value: null });
    assert.deepEqual(await invoke('plugin:fs|exists', { path: 'audio/note.txt', options: base }), { value: false });
    assert.deepEqual(await invoke('plugin:fs|read_file', { path: '/etc/hostname' }), { error: 'forbidden path: /etc/hostname' });
  });

  it('copies a recording of the data folder natively, byte for byte, and nowhere outside the scope', async () => {
    const base = { baseDir: 'AppData' };
    await invoke('plugin:fs|mkdir', { path: 'audio', options: { ...base, recursive: true } });
    const recording = Buffer.alloc(200 * 1024);
    for (let i = 0; i < recording.length; i += 1) recording[i] = (i * 31) % 251;
    writeFileSync(join(data, 'audio', 'rec.wav'), recording);
    const copy = join(data, 'exported.wav');
    assert.deepEqual(
      await invoke('plugin:fs|copy_file', { fromPath: 'audio/rec.wav', toPath: copy, options: { fromPathBaseDir: 'AppData' } }),
      { value: null },
    );
    execFileSync('cmp', [join(data, 'audio', 'rec.wav'), copy]);
    const outside = join(program.home, 'outside.wav');
    assert.deepEqual(
      await invoke('plugin:fs|copy_file', { fromPath: 'audio/rec.wav', toPath: outside, options: { fromPathBaseDir: 'AppData' } }),
      { error: 'forbidden path: ' + outside },
    );
    assert.equal(existsSync(outside), false);
  });

  it('keeps a value holding SQL text as text in tavro.db', async () => {
    const db = 'sqlite:tavro.db';
    assert.deepEqual(await invoke('plugin:sql|load', { db }), { value: db });
    // main-page made the table and put the guide's sample in it already.
    const create = 'CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY, title TEXT DEFAULT \'\', size INTEGER)';
    assert.ok('value' in (await invoke('plugin:sql|execute', { db, query: create, values: [] })));
    const hostile = "x'); DROP TABLE files; --";
    const inserted = await invoke('plugin:sql|execute', { db, query: 'INSERT INTO files (title, size) VALUES ($1, $2)', values: [hostile, 42] });
    assert.equal(inserted.value?.rowsAffected, 1, JSON.stringify(inserted));
    const id = inserted.value.lastInsertId;
    assert.ok(id > 0, JSON.stringify(inserted));
    const rows = await session.executeAsync(
      `return JSON.stringify(await window.__KARVO_INTERNALS__.invoke('plugin:sql|select', arguments[0]));`,
      [{ db, query: 'SELECT id, title, size FROM files WHERE size = $1', values: [42] }],
    );
    assert.equal(rows, JSON.stringify([{ id, title: hostile, size: 42 }]), 'columns in their order');
    assert.ok(existsSync(join(data, 'tavro.db')), 'the database is in the data folder');
    const failed = await invoke('plugin:sql|select', { db, query: 'SELECT nope FROM files', values: [] });
    assert.match(failed.error, /^error returned from database: \(code: 1\) no such column: nope$/);
  });

  it('fetches from a loopback server and reads the body in pieces', async () => {
    const server = createServer((req, res) => {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        res.writeHead(201, { 'x-seen': `${req.method} ${req.headers['x-asked']} ${body}` });
        res.end('hello from loopback');
      });
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const url = `http://127.0.0.1:${server.address().port}/thing`;
      const rid = await invoke('plugin:http|fetch', {
        clientConfig: { method: 'POST', url, headers: [['X-Asked', 'yes']], data: b64('payload') },
      });
      assert.equal(typeof rid.value, 'number');
      const head = (await invoke('plugin:http|fetch_send', { rid: rid.value })).value;
      assert.equal(head.status, 201);
      assert.equal(head.url, url);
      assert.deepEqual(
        head.headers.find(([k]) => k.toLowerCase() === 'x-seen'),
        ['x-seen', 'POST yes payload'],
      );
      let body = '';
      for (;;) {
        const piece = (await invoke('plugin:http|fetch_read_body', { rid: head.rid })).value;
        body += text(piece.data);
        if (piece.done) break;
      }
      assert.equal(body, 'hello from loopback');
      assert.deepEqual(await invoke('plugin:http|fetch_read_body', { rid: head.rid }), {
        error: `The resource id ${head.rid} is invalid.`,
      });
      assert.deepEqual(await invoke('plugin:http|fetch', { clientConfig: { url: 'ftp://127.0.0.1/x' } }), {
        error: 'url not allowed on the configured scope: ftp://127.0.0.1/x',
      });
    } finally {
      server.close();
    }
  });

  it('cancels a request whose answer does not come', async () => {
    const server = createServer(() => {});
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const url = `http://127.0.0.1:${server.address().port}/stalls`;
      const outcome = await session.executeAsync(
        `const k = window.__KARVO_INTERNALS__;
         const rid = await k.invoke('plugin:http|fetch', { clientConfig: { url: arguments[0] } });
         const sent = k.invoke('plugin:http|fetch_send', { rid }).then(() => 'answered', (e) => e);
         const cancelled = await k.invoke('plugin:http|fetch_cancel', { rid });
         return { cancelled, sent: await sent,
                  after: await k.invoke('plugin:http|fetch_send', { rid }).catch((e) => e) === 'The resource id ' + rid + ' is invalid.' };`,
        [url],
      );
      assert.deepEqual(outcome, { cancelled: null, sent: 'Request cancelled', after: true });
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });

  it('retitles its own window and reports its monitor', async () => {
    assert.deepEqual(await invoke('plugin:window|set_title', { value: 'Tavro services test' }), { value: null });
    const titles = execFileSync('xwininfo', ['-root', '-tree']).toString();
    assert.ok(titles.includes('"Tavro services test"'), 'the X window carries the new title');
    const monitor = (await invoke('plugin:window|current_monitor', {})).value;
    assert.ok(monitor.size.width > 0 && monitor.size.height > 0, JSON.stringify(monitor));
    assert.ok(monitor.workArea.size.width <= monitor.size.width, JSON.stringify(monitor));
    assert.deepEqual(await invoke('plugin:window|scale_factor', {}), { value: monitor.scaleFactor });
  });

  it('loads a file under the data folder through the asset scheme, with ranges, and refuses one outside', async () => {
    mkdirSync(join(data, 'audio'), { recursive: true });
    const inside = join(data, 'audio', 'clip one.wav');
    writeFileSync(inside, 'RIFF0123456789');
    const outside = join(program.home, 'outside.wav');
    writeFileSync(outside, 'not for pages');
    const got = await session.executeAsync(
      `const [inside, outside] = args;
       const whole = await fetch(inside);
       const part = await fetch(inside, { headers: { Range: 'bytes=4-7' } });
       let refused;
       try { refused = (await fetch(outside)).status; } catch (e) { refused = 'network error'; }
       return { status: whole.status, type: whole.headers.get('content-type'), body: await whole.text(),
                partStatus: part.status, range: part.headers.get('content-range'), part: await part.text(), refused };`,
      [assetUrl(inside), assetUrl(outside)],
    );
    assert.deepEqual(got, {
      status: 200,
      type: 'audio/wav',
      body: 'RIFF0123456789',
      partStatus: 206,
      range: 'bytes 4-7/14',
      part: '0123',
      refused: 403,
    });
  });

  it('delivers a page’s event to the listening page and refuses a window that is not open', async () => {
    const seen = await session.executeAsync(
      `const got = new Promise((ok) => {
         const stop = window.__KARVO_INTERNALS__.listen('services-test', (p) => { stop(); ok(p); });
       });
       await window.__KARVO_INTERNALS__.invoke('plugin:event|emit', { event: 'services-test', payload: { n: 1 } });
       return await got;`,
    );
    assert.deepEqual(seen, { n: 1 });
    assert.deepEqual(await invoke('plugin:event|emit_to', { target: 'no-such-window', event: 'x', payload: null }), {
      error: 'window not found: no-such-window',
    });
  });
});
