// Start-up's fatal path, seen from outside: a program that cannot build its
// window shell reports it on standard error and ends with exit status 101.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { programPath } from './webdriver.mjs';

describe('start-up', () => {
  it('without a display ends with status 101 and the shell build error', () => {
    const home = mkdtempSync(join(tmpdir(), 'tavro-nodisplay-'));
    try {
      const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: home };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const r = spawnSync(programPath, [], { env, encoding: 'utf8', timeout: 30000 });
      assert.equal(r.status, 101, r.stderr);
      assert.match(r.stderr, /thread 'main' panicked at .*run\.cpp:\d+:\d+:\nerror while building karvo application: Gtk\("cannot open display"\)\n/);
      // The earlier steps ran: the crash-report client started and the engine
      // folders joined the search path, in that order.
      const sentry = r.stdout.indexOf('Sentry runtime initialized') >= 0 ? r.stdout : r.stderr;
      assert.match(sentry, /Sentry runtime initialized release=tavrodesktop@0\.1\.0\+[0-9a-f]{40} environment=production enabled=false/);
      assert.match(r.stderr, /\[INFO\] Added \d+ plugin directories to DLL search path\n/);
      assert.ok(r.stderr.indexOf('Sentry runtime initialized') < r.stderr.indexOf('[INFO] Added'));
      // The fatal error released the crash-report client, which flushed.
      assert.match(r.stderr, /Sentry runtime flush completed=true\n/);
      // No window shell, so no web view data was written. The single-instance
      // claim comes before the display: its folder stays, but the socket went
      // with the failed build, so no later launch hands over to this one.
      assert.deepEqual(readdirSync(home).sort(), ['com.brantoric.tavrodesktop']);
      assert.deepEqual(readdirSync(join(home, 'com.brantoric.tavrodesktop')), ['instance.lock']);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  it('a service that cannot start ends with status 101 and the error in its debug form', () => {
    const home = mkdtempSync(join(tmpdir(), 'tavro-nolog-'));
    try {
      // The data folder is a file, so the log service cannot make its folder.
      writeFileSync(join(home, 'data'), 'not a folder');
      const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
                    XDG_RUNTIME_DIR: home };
      const r = spawnSync(programPath, [], { env, encoding: 'utf8', timeout: 30000 });
      assert.equal(r.status, 101, r.stderr);
      assert.match(r.stderr,
        /\nerror while building karvo application: PluginInitialization\("log", "cannot create log folder [^\n]*\/data\/com\.brantoric\.tavrodesktop\/logs: [^\n]*"\)\n/);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
