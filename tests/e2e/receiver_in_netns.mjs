// Run by receiver.test.mjs inside scripts/netns-run.sh: the program, driven
// over WebDriver, starts the receiver; the fake phone sends one file from the
// phone's namespace; the page gets the event and the file is stored.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, startProgram } from './webdriver.mjs';

if (process.env.TAVRO_TEST_NETNS !== '1') throw new Error('refusing to run outside a test network namespace');
const [phonePid, , desktopAddress] = process.env.TAVRO_TEST_LINKS.split(' ')[0].split(',');

const program = await startProgram();
const work = mkdtempSync(join(tmpdir(), 'tavro-phone-'));
try {
  const { session } = program;
  await session.timeouts({ script: 30000 });
  await session.waitFor(`return document.querySelector('[data-testid="native-state"]')?.textContent === 'Native side: ready'`);
  await session.execute(`window.__received = [];
    window.__KARVO_INTERNALS__.listen('desktop-receive-mobile-file-received', (p) => window.__received.push(p));`);
  const started = await session.executeAsync(
    `return await window.__KARVO_INTERNALS__.invoke('start_desktop_receive_mobile_file_service', {});`);
  assert.equal(started.serviceStatus, 'started');

  const content = Buffer.alloc(70000);
  for (let i = 0; i < content.length; i++) content[i] = (i * 31 + 7) & 0xff;
  const file = join(work, 'voice.m4a');
  writeFileSync(file, content);
  const phone = spawnSync('nsenter', ['-t', phonePid, '-n', '--', join(buildDir, 'tests', 'fake_phone'), desktopAddress,
    'voice note.m4a', 't-e2e', file], { encoding: 'utf8', timeout: 30000 });
  assert.equal(phone.status, 0, phone.stderr);
  assert.equal(phone.stdout.trim(), '{"status":"ready","transferId":"t-e2e"}');

  const received = await session.waitFor(`return window.__received.length === 1 && window.__received[0]`);
  assert.equal(received.fileName, 'voice note.m4a');
  assert.equal(received.size, 70000);
  assert.equal(received.title, null);
  assert.ok(received.url.startsWith('asset://localhost/%2F'), received.url);
  assert.ok(received.url.endsWith('%2Faudio%2Ft-e2e-voice%20note.m4a'), received.url);
  const stored = join(program.home, 'data', 'com.brantoric.tavrodesktop', 'audio', 't-e2e-voice note.m4a');
  assert.ok(readFileSync(stored).equals(content), 'the stored file holds the bytes sent');
  assert.equal(decodeURIComponent(received.url.slice('asset://localhost/'.length)), stored);

  const stopped = await session.executeAsync(
    `return await window.__KARVO_INTERNALS__.invoke('stop_desktop_receive_mobile_file_service', {});`);
  assert.equal(stopped.serviceStatus, 'stopped');
  console.log('received ok');
} finally {
  rmSync(work, { recursive: true, force: true });
  await program.stop();
}
