// Files dropped on the main window in the real program under Xvfb, dragged
// there from another X client (drag-source, as a file manager offers
// files): a WAV of tone bursts is imported, its detail opens and the tone
// back end's words arrive as its transcript; asked to, the import first
// shows its settings dialog (screenshots in English and Chinese); a 2 GB
// WAV is imported the same way while the web process's resident memory
// stays within 100 MB of what it was.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bursts, seedModel, shots, sleep, soxi, sql } from './recording-world.mjs';
import { appDataDir, buildDir, residentBytes, startProgram, until, reloadPage, waitForPageReady } from './webdriver.mjs';

const run = (cmd, args) => {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
};
const geometry = (id) => {
  const out = run('xdotool', ['getwindowgeometry', '--shell', id]);
  const get = (k) => Number((out.match(new RegExp(`${k}=(-?\\d+)`)) ?? [])[1]);
  return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
};
const visibleWindow = (args) => run('xdotool', ['search', '--onlyvisible', ...args]).split('\n').filter(Boolean)[0];

// A WAV header for `dataBytes` of 96 kHz 16-bit stereo, then that many
// bytes of silence left as a hole in the file: written in an instant.
function silentWav(path, dataBytes) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(96000, 24);
  header.writeUInt32LE(96000 * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(dataBytes, 40);
  const fd = openSync(path, 'w');
  try {
    writeSync(fd, header);
    ftruncateSync(fd, 44 + dataBytes);
  } finally {
    closeSync(fd);
  }
  return dataBytes / (96000 * 4);
}

const bytesAt = (path, offset, length) => {
  const fd = openSync(path, 'r');
  try {
    const b = Buffer.alloc(length);
    readSync(fd, b, 0, length, offset);
    return b;
  } finally {
    closeSync(fd);
  }
};

describe('files dropped on the main window', { timeout: 170_000 }, () => {
  let program;
  let session;
  let work;
  let main;
  let db;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'tavro-drop-e2e-'));
    program = await startProgram({ seed: seedModel });
    session = program.session;
    await waitForPageReady(session);
    db = join(appDataDir(program.home), 'tavro.db');
    const pid = program.pid();
    main = await until('main-page on screen', () => visibleWindow(['--pid', String(pid), '--name', '^Tavro$']), 30000);
  });
  after(async () => {
    await program?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  // Drags `file` from drag-source onto the main window's library column and
  // drops it there; answers once the drag source has gone.
  async function drop(file) {
    const source = spawn(join(buildDir, 'tests', 'e2e-tools', 'drag-source'), [file], { env: program.env, stdio: 'ignore' });
    try {
      const sourceWindow = await until('the drag source', () => visibleWindow(['--name', '^tavro-drag-source$']));
      const from = geometry(sourceWindow);
      const to = geometry(main);
      const [x0, y0] = [from.x + 40, from.y + 40];
      const [x1, y1] = [to.x + 180, to.y + 400];
      run('xdotool', ['mousemove', '--sync', String(x0), String(y0), 'mousedown', '1']);
      for (let i = 1; i <= 12; i++) {
        run('xdotool', ['mousemove', '--sync', String(Math.round(x0 + ((x1 - x0) * i) / 12)), String(Math.round(y0 + ((y1 - y0) * i) / 12))]);
        await sleep(40);
      }
      await session.waitFor(`return !!document.querySelector('[data-testid="drop-overlay"]')`);
      run('xdotool', ['mouseup', '1']);
      await session.waitFor(`return !document.querySelector('[data-testid="drop-overlay"]')`);
    } finally {
      source.kill('SIGTERM');
      await new Promise((r) => (source.exitCode !== null ? r() : source.once('exit', r)));
    }
  }

  const importedRow = (title) => until(`the imported "${title}"`, () => sql(db, `SELECT id, title, originType, size, duration, url FROM files WHERE title = '${title}'`)[0], 90000);
  // The detail route of file `id`: the page may still show the file opened
  // before for a moment after the import's row is written.
  const openedId = (id) =>
    until(`the detail route of file ${id}`, async () => {
      const shown = Number((await session.url()).match(/#\/home\/detail\/(\d+)$/)?.[1] ?? 0);
      return shown === id ? shown : null;
    }, 30000);

  it('imports a dropped WAV, opens its detail and shows the transcript the tone engine heard', async () => {
    const file = bursts(join(work, 'dropped tones.wav'), [250, 350, 450]);
    await drop(file);
    const row = await importedRow('dropped tones');
    assert.equal(row.originType, 1);
    assert.equal(row.size, statSync(file).size);
    assert.ok(Math.abs(row.duration - Number(soxi('-D', file))) < 0.05, `duration ${row.duration}`);
    assert.equal(await openedId(row.id), row.id);
    await session.waitFor(`return document.querySelectorAll('[data-testid="segment"]').length > 0`, { timeoutMs: 90000 }).catch((e) => {
      const lines = program.logText().split('\n').filter((l) => /import|transcription/.test(l));
      throw new Error(`${e.message}; the log:\n${lines.slice(-15).join('\n')}`);
    });
    const words = await session.execute(`return [...document.querySelectorAll('[data-testid="segment"]')].map((s) => s.textContent).join(' ')`);
    for (const word of ['alpha', 'bravo', 'charlie']) assert.match(words, new RegExp(word));
  });

  it('asks for the import settings first when told to, in English and Chinese', async () => {
    const file = bursts(join(work, 'asked first.wav'), [250]);
    await session.execute(`window.__tavroAutomation.ports.transcriptionSettings.update({ askTranscriptionSettingsOnImport: true })`);
    const dialog = `document.querySelector('[data-testid="import-settings-dialog"]')`;
    for (const [lang, title, start] of [['en', 'Import Settings', 'Start Transcription'], ['zh', '导入设置', '开始转写']]) {
      await reloadPage(session, `localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(arguments[0]))`, [lang]);
      await session.waitFor(`return !!document.querySelector('[data-testid="file-card"]')`);
      await drop(file);
      await session.waitFor(`return !!${dialog}`);
      // The dialog has settled: its entrance animation over, then a frame drawn.
      await session.waitFor(`return !document.querySelector('[class*="-appear"], [class*="-enter"]')`);
      await sleep(500);
      mkdirSync(shots, { recursive: true });
      writeFileSync(join(shots, `program-import-settings-${lang}.png`), await session.screenshot());
      const texts = await session.execute(`const m = ${dialog}.closest('.ant-modal');
        return [m.querySelector('.ant-modal-title').textContent, m.querySelector('[data-control="import-settings-start"]').textContent,
                m.querySelector('[data-control="import-settings-start"]').disabled, m.querySelector('[data-testid="import-settings-file"]').textContent]`);
      assert.deepEqual(texts.slice(0, 3), [title, start, false]);
      assert.match(texts[3], /asked first/);
      // Closed, it imports nothing.
      await session.execute(`document.querySelector('.ant-modal-close').click()`);
      await session.waitFor(`return !${dialog}`);
    }
    assert.deepEqual(sql(db, `SELECT id FROM files WHERE title = 'asked first'`), []);
    await reloadPage(session, `window.__tavroAutomation.ports.transcriptionSettings.update({ askTranscriptionSettingsOnImport: false });
      localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify('en'))`);
  });

  it('imports a dropped 2 GB WAV without the web process holding it', async (t) => {
    // Its transcription would only take the machine's time.
    await session.execute(`window.__tavroAutomation.ports.transcriptionSettings.update({ autoTranscribeAfterRecordOrImport: false })`);
    const big = join(work, 'long meeting.wav');
    const seconds = silentWav(big, 2 * 1024 ** 3 - 44);
    try {
      const webProcesses = () => run('pgrep', ['-P', String(program.pid()), '-f', 'WebKitWebProcess']).split('\n').filter(Boolean).map(Number);
      const rss = () => webProcesses().reduce((n, pid) => n + residentBytes(pid), 0);
      const before = rss();
      let peak = before;
      const watch = setInterval(() => (peak = Math.max(peak, rss())), 100);
      let row;
      try {
        await drop(big);
        row = await importedRow('long meeting');
        assert.equal(await openedId(row.id), row.id);
        await sleep(1000);
      } finally {
        clearInterval(watch);
      }
      assert.equal(row.size, statSync(big).size);
      assert.ok(Math.abs(row.duration - seconds) < 1, `duration ${row.duration}, header ${seconds}`);
      const copy = decodeURIComponent(row.url.slice('asset://localhost/'.length));
      assert.equal(statSync(copy).size, statSync(big).size);
      for (const at of [0, 1024 ** 3, 2 * 1024 ** 3 - 4096]) assert.deepEqual(bytesAt(copy, at, 4096), bytesAt(big, at, 4096));
      const grew = `the web process grew by ${((peak - before) / 1e6).toFixed(1)} MB (from ${(before / 1e6).toFixed(0)} MB)`;
      t.diagnostic(grew);
      assert.ok(peak - before < 100 * 1024 * 1024, grew);
      rmSync(copy);
    } finally {
      rmSync(big, { force: true });
    }
  });
});
