// A long recording brought in from the computer: a one-hour MP3 (tone
// bursts every half minute, one of them in the 41st minute of another
// pitch) imported by the file dialog in an English desktop and dropped from
// a file manager's window in a Chinese one; the card says it is
// transcribing, the transcript comes, and a click on the odd segment takes
// the player there: the speakers (the sink's monitor) carry its pitch.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { recordingWorld, rmsDb, seedModel } from '../recording-world.mjs';
import { buildDir, until } from '../webdriver.mjs';
import { answerFileDialog } from './meeting-steps.mjs';
import { User, openSample, photographedOnFailure, recordingMonitor, run, sleep } from './meeting-world.mjs';
import { journey } from './world.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// The web view plays recordings through the shell's loopback media server;
// a tree without it plays none.
const PLAYBACK = existsSync(join(root, 'shell', 'media_server.h'))
  ? false
  : 'the web view plays no recording before the shell\u2019s loopback media server (shell/media_server) is in this tree';

const HOUR = 3600;
// The odd burst: 750 Hz ("foxtrot", or its Chinese word) at 40:01, in the
// first voice's place.
const ODD_AT = 40 * 60 + 1;
const ODD_WORD = { en: 'foxtrot', zh: '\u5929' };

// Thirty-second pieces (a 0.6 s burst one second in, then quiet) put
// together by ffmpeg's concat demuxer and encoded once, at 16 kbit/s mono.
// The bursts take turns below and above 1000 Hz, which the tone model
// hears as two voices: each burst is a turn of its own, so a segment.
function hourLongMp3(work, file) {
  const piece = (name, hz) => {
    const out = join(work, name);
    run('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', out, 'synth', '0.6', 'sine', String(hz), 'vol', '0.8', 'pad', '1', '28.4']);
    return out;
  };
  const low = piece('low.wav', 250);
  const high = piece('high.wav', 1150);
  const odd = piece('odd.wav', 750);
  const list = join(work, 'pieces.txt');
  const lines = [];
  for (let minute = 0; minute < HOUR / 60; minute += 1) lines.push(`file '${minute === 40 ? odd : low}'`, `file '${high}'`);
  writeFileSync(list, lines.join('\n') + '\n');
  run('ffmpeg', ['-v', 'error', '-f', 'concat', '-safe', '0', '-i', list, '-c:a', 'libmp3lame', '-b:a', '16k', '-ar', '16000', '-ac', '1', file]);
  return file;
}

const TEXT = {
  en: { importFile: 'Import File', transcribing: 'Transcribing' },
  zh: { importFile: '\u5bfc\u5165\u6587\u4ef6', transcribing: '\u8f6c\u5199\u4e2d' },
};

const world = journey('import');

describe('journey: a one-hour recording imported', { timeout: 600_000 }, () => {
  // tavro_rec_out is the computer's speakers (the default sink).
  const sinks = recordingWorld();
  let hour;
  before(() => {
    hour = hourLongMp3(sinks.work, join(sinks.work, 'long meeting.mp3'));
    const seconds = Number(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', hour]));
    assert.ok(Math.abs(seconds - HOUR) < 2, `the MP3 lasts ${seconds} s`);
  });

  const ways = [
    {
      lang: 'en',
      name: 'the file dialog',
      title: 'long meeting',
      async bringIn(user) {
        await user.click('[data-control="add-menu"]');
        await world.shot('add-menu');
        await answerFileDialog(world.program, () => user.click('.ant-dropdown-menu-item', { text: TEXT.en.importFile }), hour, { replaceName: false });
      },
    },
    {
      lang: 'zh',
      name: 'a drop on the window',
      title: 'dropped meeting',
      async bringIn() {
        const dropped = join(sinks.work, 'dropped meeting.mp3');
        copyFileSync(hour, dropped);
        // The file manager's window stays until the drop is taken: the
        // program asks it for the files after the button is let go.
        return dragOnto(world.program, dropped, async () => {
          await world.waitFor(`return !!document.querySelector('[data-testid="drop-overlay"]')`);
          await world.shot('drop-overlay');
        });
      },
    },
  ];

  for (const way of ways) {
    // What the first step leaves for the second: the file and its odd segment.
    let imported;
    it(`imports it by ${way.name} and transcribes it (${way.lang})`, async () => {
      const t = TEXT[way.lang];
      await world.start({ fresh: true, lang: way.lang, seed: seedModel });
      const user = new User(world.session);
      await photographedOnFailure(world, async () => {
        await openSample(user);
        await world.shot('library');
        const done = await way.bringIn(user);
        let row;
        try {
          row = await user.see('the imported row', () => world.sql(`SELECT id, title, originType, duration FROM files WHERE isGuidePreset = 0`)[0], { timeoutMs: 120000 });
        } finally {
          await done?.();
        }
        assert.equal(row.title, way.title);
        assert.equal(row.originType, 1);
        assert.ok(Math.abs(row.duration - HOUR) < 2, `duration ${row.duration}`);
        await user.see('the transcribing card', `return (document.querySelector('[data-region="library"] [data-file-id="${row.id}"]')?.innerText ?? '').includes(arguments[0])`, { args: [t.transcribing], timeoutMs: 60000 });
        await world.shot('transcribing');
        await user.see('the transcript', `return document.querySelectorAll('[data-testid="segment"]').length >= 100`, { timeoutMs: 300000 });
        await world.shot('transcript');
        const [result] = world.sql(`SELECT segmentsJson FROM transcription_results WHERE fileId = ${row.id}`);
        const segments = JSON.parse(result.segmentsJson);
        assert.equal(segments.length, 120, 'a segment a burst');
        const odd = segments.findIndex((s) => s.text.includes(ODD_WORD[way.lang]));
        assert.ok(odd >= 0 && Math.abs(segments[odd].start - ODD_AT) < 1.5, `the odd burst's segment: ${JSON.stringify(segments[odd])}`);
        imported = { id: row.id, odd };
      });
    });

    it(`plays the clicked segment from its place (${way.lang})`, { skip: PLAYBACK }, async () => {
      assert.ok(imported, 'the import ran');
      const user = new User(world.session);
      await photographedOnFailure(world, async () => {
        await user.click(`[data-testid="segment"][data-segment-index="${imported.odd}"] .detail-segment-text`);
        await user.see('the player at 40:01', `return document.querySelector('[data-testid="player-current"]')?.innerText.startsWith('40:0')`);
        const heard = recordingMonitor('tavro_rec_out', join(sinks.work, `heard-${way.lang}.wav`));
        await heard.ready();
        await user.click('[data-control="play"]');
        await user.see('playing', `return document.querySelector('[data-testid="player-bar"]')?.dataset.status === 'playing'`);
        // A sound paused since its load takes some seconds before its time
        // moves (five on an idle machine, half a minute on a loaded one):
        // the burst has been heard once the time is past its end.
        await user.see('the time past the burst', `const [m, s] = (document.querySelector('[data-testid="player-current"]')?.innerText ?? '').split(':').map(Number);
          return m * 60 + s >= ${ODD_AT + 2}`, { timeoutMs: 90000 });
        await world.shot('playing');
        await user.click('[data-control="play"]');
        const file = await heard.stop();
        assert.ok(rmsDb(file, '700-800') > -45, 'the odd burst came out of the speakers');
        assert.ok(rmsDb(file, '700-800') > rmsDb(file, '200-300') + 10, 'and not the first voice\u2019s usual one');
      });
    });
  }
});

// Drags `file` from the drag source's window onto the program's window,
// calling `over()` while the pointer is over it, and drops it there;
// answers the end of the drag source, for once the drop has been taken.
async function dragOnto(program, file, over) {
  const source = spawn(join(buildDir, 'tests', 'e2e-tools', 'drag-source'), [file], { env: program.env, stdio: 'ignore' });
  const end = async () => {
    if (source.exitCode !== null || source.signalCode !== null) return;
    const gone = new Promise((r) => source.once('exit', r));
    source.kill('SIGTERM');
    await gone;
  };
  try {
    const xdo = (...args) => run('xdotool', args);
    const geometry = (id) => {
      const out = xdo('getwindowgeometry', '--shell', id);
      const get = (k) => Number(new RegExp(`${k}=(-?\\d+)`).exec(out)[1]);
      return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
    };
    const from = await until('the drag source', () => {
      try {
        return xdo('search', '--onlyvisible', '--name', '^tavro-drag-source$').split('\n')[0];
      } catch {
        return null;
      }
    }, 20000);
    const main = xdo('search', '--onlyvisible', '--pid', String(program.pid()), '--name', '^Tavro$').split('\n')[0];
    // The source at the program window's corner, above it.
    const m = geometry(main);
    xdo('windowmove', from, String(m.x + m.width - 130), String(m.y + m.height - 130));
    xdo('windowactivate', '--sync', from);
    await sleep(300);
    const f = geometry(from);
    const target = { x: m.x + Math.round(m.width * 0.2), y: m.y + Math.round(m.height * 0.5) };
    xdo('mousemove', '--sync', String(f.x + 40), String(f.y + 40), 'mousedown', '1');
    for (let i = 1; i <= 16; i += 1) {
      xdo('mousemove', '--sync', String(Math.round(f.x + 40 + ((target.x - f.x - 40) * i) / 16)), String(Math.round(f.y + 40 + ((target.y - f.y - 40) * i) / 16)));
      await sleep(40);
    }
    await over();
    xdo('mouseup', '1');
    return end;
  } catch (e) {
    await end();
    throw e;
  }
}
