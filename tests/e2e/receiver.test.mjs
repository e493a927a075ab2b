// The phone receiver in the real program under Xvfb: the program runs inside
// a test network namespace (scripts/netns-run.sh; X stays reachable through
// its path socket), a page starts the receiver, and the fake phone sends a
// file from the phone's namespace; the page receives
// "desktop-receive-mobile-file-received" for it.
// The page does not load the bytes through the event's url yet: the shell's
// "asset" scheme has not landed.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');

describe('the phone receiver in the program', () => {
  it('delivers a phone file to the page as desktop-receive-mobile-file-received', () => {
    const r = spawnSync('bash', [join(root, 'scripts', 'netns-run.sh'), '--', process.execPath,
      join(here, 'receiver_in_netns.mjs')], { encoding: 'utf8', timeout: 150000, env: process.env });
    assert.equal(r.status, 0, `${r.stdout}\n${r.stderr}`);
    assert.match(r.stdout, /received ok/);
  });
});
