// The recorder in the real program under Xvfb: clicks to a recording with
// its transcript, the panel in both languages, a mixed recording.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bursts, click, play, recordingWorld, rmsDb, shots, sourceSpec, soxi, sql } from './recording-world.mjs';
import { appDataDir, until, reloadPage } from './webdriver.mjs';

describe('recording in the program', { timeout: 600_000 }, () => {
  const world = recordingWorld();

  it('records the microphone by clicks into an "Untitled Recording" with its transcript', async () => {
    const program = await world.start();
    const { session } = program;
    const db = join(appDataDir(program.home), 'tavro.db');
    await click(session, '[data-control="record"]');
    await session.waitFor(`return window.__tavroAutomation.getState().recorder.sessionStatus === 'recording'`, { timeoutMs: 30000 });
    await play('tavro_rec_mic', bursts(join(world.work, 'mic.wav'), [250, 250, 350]));
    await session.waitFor(`return window.__tavroAutomation.getState().recorder.recordingTime >= 3`, { timeoutMs: 30000 });
    await click(session, '[data-control="done"]');
    const rows = await until('the recording row', () => {
      const r = sql(db, `SELECT id, title, originType, url, size, duration FROM files WHERE isGuidePreset = 0`);
      return r.length ? r : null;
    }, 30000);
    assert.equal(rows.length, 1);
    const [row] = rows;
    assert.equal(row.title, 'Untitled Recording');
    assert.equal(row.originType, 0);
    const path = decodeURIComponent(row.url.slice('asset://localhost/'.length));
    assert.match(path, /\/audio\/[0-9a-f-]{36}\.wav$/);
    const spec = sourceSpec('tavro_rec_mic_in');
    assert.deepEqual([soxi('-r', path), soxi('-c', path)], [spec.rate, spec.channels]);
    assert.equal(statSync(path).size, row.size);
    assert.ok(rmsDb(path) > -40, 'the recording holds sound');
    assert.ok(row.duration >= 3);
    // The automatic transcription after a recording, through the tone model.
    const result = await until('the transcript', () => sql(db, `SELECT segmentsJson FROM transcription_results WHERE fileId = ${row.id}`)[0], 90000);
    const words = JSON.parse(result.segmentsJson).map((s) => s.text).join(' ');
    assert.match(words, /alpha/);
    // The detail page of the new file.
    assert.match(await session.url(), new RegExp(`#/home/detail/${row.id}$`));
  });

  it('shows the panel in English and in Chinese', async () => {
    mkdirSync(shots, { recursive: true });
    const program = await world.start();
    const { session } = program;
    for (const [lang, text] of [['en', 'Recording in progress'], ['zh', '正在录音']]) {
      await reloadPage(session, `localStorage.setItem('tavro.interfaceLanguage.setting.v1', JSON.stringify(arguments[0]))`, [lang]);
      await click(session, '[data-control="record"]');
      await session.waitFor(`return window.__tavroAutomation.getState().recorder.recordingTime >= 2`, { timeoutMs: 30000 });
      const shown = await session.execute(`return document.querySelector('[data-region="recorder-panel"]').innerText`);
      assert.ok(shown.includes(text), shown);
      writeFileSync(join(shots, `program-recorder-panel-${lang}.png`), await session.screenshot());
      await click(session, '[data-control="cancel"]');
      await session.waitFor(`return window.__tavroAutomation.getState().recorder.sessionStatus === 'idle'`, { timeoutMs: 20000 });
    }
  });

  it('mixes system audio and the microphone into 48 kHz stereo holding both tones', async () => {
    const program = await world.start();
    const { session } = program;
    const db = join(appDataDir(program.home), 'tavro.db');
    const answer = await session.executeAsync(`return window.__tavroAutomation.ports.recorderPort.start({ audioSourceMode: 'microphoneAndSystem' })`);
    assert.deepEqual(answer, { audioSourceMode: 'microphoneAndSystem' });
    await Promise.all([
      play('tavro_rec_mic', bursts(join(world.work, 'low.wav'), [250, 250, 250])),
      play('tavro_rec_out', bursts(join(world.work, 'high.wav'), [1150, 1150, 1150], 48000)),
    ]);
    const fileId = await session.executeAsync(`return window.__tavroAutomation.ports.recorderPort.complete({})`);
    const [row] = sql(db, `SELECT url FROM files WHERE id = ${fileId}`);
    const path = decodeURIComponent(row.url.slice('asset://localhost/'.length));
    assert.deepEqual([soxi('-r', path), soxi('-c', path), soxi('-b', path)], ['48000', '2', '16']);
    assert.ok(rmsDb(path, '200-300') > -45, 'the microphone tone is there');
    assert.ok(rmsDb(path, '1100-1200') > -45, 'the system tone is there');
    assert.equal(existsSync(path + '.part'), false);
  });
});
