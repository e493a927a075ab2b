// A phone sends a recording: the program runs in a test network namespace
// of its own (scripts/netns-run.sh; the display, the bus and the sound
// server stay reachable through their path sockets) where
// phone-in-netns.mjs drives it, in English and in Chinese, while the fake
// phone finds it over mDNS from the phone's namespace and sends its file.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..', '..');

describe('journey: a phone sends a recording', { timeout: 600_000 }, () => {
  it('is received, shown and transcribed in English and in Chinese', () => {
    // A run of its own, not a child reporting to this one.
    const env = { ...process.env };
    delete env.NODE_TEST_CONTEXT;
    const r = spawnSync('bash', [join(root, 'scripts', 'netns-run.sh'), '--', process.execPath, '--test', '--test-concurrency=1',
      '--test-reporter=tap', join(here, 'phone-in-netns.mjs')], { encoding: 'utf8', timeout: 540000, env });
    assert.equal(r.status, 0, `${r.stdout}\n${r.stderr}`);
    assert.match(r.stdout, /^# pass 2$/m, r.stdout);
    assert.match(r.stdout, /^# fail 0$/m, r.stdout);
  });
});
