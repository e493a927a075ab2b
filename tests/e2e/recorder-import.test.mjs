// An import of a 2 GB file through the file dialog in the real program
// under Xvfb.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { click, recordingWorld, sleep, sql } from './recording-world.mjs';
import { appDataDir, residentBytes, until } from './webdriver.mjs';

describe('importing in the program', { timeout: 600_000 }, () => {
  const world = recordingWorld();

  it('imports a 2 GB WAV picked in the file dialog, byte for byte, without the page holding it', async () => {
    const big = join(world.work, 'long meeting.wav');
    // 96 kHz stereo: 2 GB in about 93 minutes, within the three hours an import takes.
    execFileSync('sox', ['-n', '-r', '96000', '-c', '2', '-b', '16', big, 'synth', process.env.TAVRO_IMPORT_SECONDS ?? '5600', 'sine', '440', 'vol', '0.2']);
    const program = await world.start();
    const { session } = program;
    const db = join(appDataDir(program.home), 'tavro.db');
    const webProcesses = () =>
      execFileSync('pgrep', ['-P', String(program.pid()), '-f', 'WebKitWebProcess'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean).map(Number);
    const rss = () => webProcesses().reduce((n, pid) => n + residentBytes(pid), 0);
    const before = rss();
    await click(session, '[data-control="add-menu"]');
    await session.waitFor(`return [...document.querySelectorAll('.ant-dropdown-menu-item')].some((e) => e.textContent === 'Import File')`);
    await session.execute(`[...document.querySelectorAll('.ant-dropdown-menu-item')].find((e) => e.textContent === 'Import File').click()`);
    // The file chooser: type the path, then Return.
    const dialog = await until('the file dialog', () => {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Import File'], { encoding: 'utf8' }).trim().split('\n')[0];
      } catch {
        return null;
      }
    }, 20000);
    // No window manager runs: the dialog takes the keyboard by focus alone.
    execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
    execFileSync('xdotool', ['key', 'ctrl+l']);
    // The location entry takes typing once it shows.
    await sleep(1000);
    execFileSync('xdotool', ['type', '--delay', '15', big]);
    await sleep(500);
    execFileSync('xdotool', ['key', 'Return']);
    let peak = before;
    const row = await until('the imported row', () => {
      peak = Math.max(peak, rss());
      return sql(db, `SELECT id, title, originType, url, size, duration FROM files WHERE isGuidePreset = 0`)[0] ?? null;
    }, 240000).catch((e) => {
      const lines = program.logText().split('\n').filter((l) => /import|file-storage|AC-FILE/.test(l));
      throw new Error(`${e.message}; the import's log:\n${lines.slice(-20).join('\n')}`);
    });
    peak = Math.max(peak, rss());
    assert.equal(row.title, 'long meeting');
    assert.equal(row.originType, 1);
    const copy = decodeURIComponent(row.url.slice('asset://localhost/'.length));
    execFileSync('cmp', [big, copy]);
    assert.equal(row.size, statSync(big).size);
    assert.ok(Math.abs(row.duration - Number(process.env.TAVRO_IMPORT_SECONDS ?? 5600)) < 1, `duration ${row.duration}`);
    assert.ok(peak - before < 100 * 1024 * 1024, `the web process grew by ${(peak - before) / 1e6} MB`);
    rmSync(big);
  });
});
