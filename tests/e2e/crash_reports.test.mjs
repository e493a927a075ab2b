// Crash reports from the real program to an endpoint on 127.0.0.1: with
// reporting switched on, a failed command and a page's error arrive, and
// "exit_app" releases the client (its session end has arrived) before the
// process ends.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { invokeCommand, startProgram, waitForPageReady } from './webdriver.mjs';

process.env.NO_PROXY = '*';
process.env.no_proxy = '*';

const publicKey = '0123456789abcdef0123456789abcdef';

// Keeps the items of every envelope posted to /api/42/envelope/.
function startReceiver() {
  const items = [];
  let rejected = 0;
  const server = createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const ok = req.method === 'POST' && req.url === '/api/42/envelope/' &&
        (req.headers['x-sentry-auth'] ?? '').includes(`sentry_key=${publicKey}`);
      if (!ok) {
        rejected += 1;
        res.writeHead(400).end();
        return;
      }
      const lines = body.split('\n');
      for (let i = 1; i + 1 < lines.length; i += 2) {
        items.push({ type: JSON.parse(lines[i]).type, payload: JSON.parse(lines[i + 1]) });
      }
      res.writeHead(200, { 'content-type': 'application/json' }).end('{}');
    });
  });
  return new Promise((r) =>
    server.listen(0, '127.0.0.1', () =>
      r({
        dsn: `http://${publicKey}@127.0.0.1:${server.address().port}/42`,
        items,
        rejected: () => rejected,
        close: () => server.close(),
      }),
    ),
  );
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('crash reports from the program', () => {
  let receiver;
  let program;
  let session;
  const invoke = (name, args) => invokeCommand(session, name, args);

  before(async () => {
    receiver = await startReceiver();
    process.env.TAVRO_SENTRY_DSN = receiver.dsn;
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
  });
  after(async () => {
    delete process.env.TAVRO_SENTRY_DSN;
    await program?.stop();
    receiver?.close();
  });

  it('sends the reports of a run with reporting on and flushes at exit_app', async () => {
    assert.deepEqual(await invoke('set_sentry_enabled', { enabled: true }), { value: null });
    const failed = await invoke('stop_recording', { path: '/home/ana/meeting.wav' });
    assert.ok('error' in failed, JSON.stringify(failed));
    const pageEvent = JSON.stringify({ message: 'render failed in /home/ana/notes', filename: 'app.js', lineno: 2 });
    assert.deepEqual(await invoke('send_sentry_event', { eventJson: pageEvent }), { value: null });

    // The exit ends the page's script with the program.
    await invoke('exit_app', {}).catch(() => {});
    for (let i = 0; i < 200 && !receiver.items.some((x) => x.type === 'session' && x.payload.status === 'exited'); i++) {
      await sleep(25);
    }
    assert.equal(receiver.rejected(), 0);
    // The start-up's update check has no account service to reach here; its
    // failure is reported like any command's and is not what this test sends.
    const events = receiver.items
      .filter((x) => x.type === 'event')
      .map((x) => x.payload)
      .filter((e) => e.tags?.command !== 'check_app_update');
    assert.equal(events.length, 2, JSON.stringify(events));
    const command = events.find((e) => e.platform === 'native');
    assert.equal(command.message, 'Karvo command failed: stop_recording');
    assert.equal(command.tags.command, 'stop_recording');
    assert.equal(command.exception.values[0].type, 'CommandError');
    const page = events.find((e) => e.platform === 'javascript');
    assert.equal(page.message, 'render failed in [redacted]');
    assert.deepEqual(page.extra, { compatCommand: true });
    // The session's end arrived: the client was flushed and closed before
    // the process ended.
    const sessions = receiver.items.filter((x) => x.type === 'session').map((x) => x.payload);
    assert.equal(sessions.at(-1).status, 'exited', JSON.stringify(sessions));
  });
});
