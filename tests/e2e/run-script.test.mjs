// `make run` without a display: scripts/run.sh starts the program under a
// private Xvfb, says which display that is and how to stop the program, and
// stopping the program that way stops the services too.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, programPath } from './webdriver.mjs';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
async function until(what, predicate, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

describe('scripts/run.sh', () => {
  it('without a display names the display it started and the pid that stops it all', async () => {
    const home = mkdtempSync(join(tmpdir(), 'tavro-run-'));
    const env = {
      ...process.env,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
    };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'TAVRO_SERVICES_UP']) delete env[name];
    const script = spawn('bash', [join(repo, 'scripts', 'run.sh'), relative(repo, buildDir)], {
      cwd: repo,
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    script.stdout.on('data', (d) => (output += d));
    script.stderr.on('data', (d) => (output += d));
    const ended = new Promise((r) => script.once('exit', (code, signal) => r({ code, signal })));
    try {
      const told = await until('the stop advice', () =>
        output.match(/^run: the program runs on display (:\d+) as pid (\d+); stop it with Ctrl\+C or: kill (\d+)$/m),
      );
      const [, display, pidText, killText] = told;
      const started = output.match(/^with-services: started Xvfb on display (:\d+) \(pid (\d+)\)/m);
      assert.ok(started, output);
      assert.equal(started[1], display, 'the display that was started is the one named');
      assert.equal(killText, pidText);
      const pid = Number(pidText);
      const xvfb = Number(started[2]);
      const socket = `/tmp/.X11-unix/X${display.slice(1)}`;
      assert.ok(existsSync(socket), `${socket} is there while it runs`);
      await until('the named pid to be the program', () => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === programPath;
        } catch {
          return false;
        }
      });

      process.kill(pid, 'SIGTERM');
      const { code } = await ended;
      assert.equal(code, 143, 'the script ends with the program’s status');
      await until('Xvfb to stop', () => !alive(xvfb), 10000);
      assert.ok(!existsSync(socket), 'the display is gone');
    } finally {
      if (script.exitCode === null) script.kill('SIGKILL');
      rmSync(home, { recursive: true, force: true });
    }
  });
});
