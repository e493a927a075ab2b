// The home and detail pages in the real program under Xvfb, by clicks as a
// user makes them: a first start's sample card under the guide's blocking
// layer, its detail, the guide's transcript and summary, playback heard on
// the private PulseAudio's null sink (parec and sox stats), a segment click
// that seeks, the end of an hour-long recording played, and screenshots of
// both pages in English and Chinese.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { startAccountService } from '../fakes/account-service.mjs';
import { rmsDb } from './recording-world.mjs';
import { appDataDir, clickOn, startProgram, until, reloadPage, waitForPageReady } from './webdriver.mjs';

const screens = process.env.TAVRO_SCREENSHOT_DIR ?? join(tmpdir(), 'tavro-screens');
const LANGUAGE_KEY = 'tavro.interfaceLanguage.setting.v1';

const serviceSeed = (service) => (dataDir) => {
  const config = join(dataDir, '..', '..', 'config', 'com.brantoric.tavrodesktop');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'service-settings.json'), JSON.stringify({ accountBaseUrl: service.baseUrl, accountIv: service.iv }));
};

const click = clickOn;

const text = (session, css) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, [css]);
const count = (session, css) => session.execute(`return document.querySelectorAll(arguments[0]).length`, [css]);
const seconds = (clock) => clock.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

// The RMS level (dB) of `ms` of the null sink's monitor, recorded by parec
// and measured by sox; -Infinity for silence or nothing recorded (an idle
// sink sends nothing).
function monitorRms(ms) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-monitor-'));
  const file = join(dir, 'monitor.wav');
  return new Promise((resolve, reject) => {
    // Small fragments: parec's own (two seconds) would hold a short take back.
    const rec = spawn('parec', ['-d', 'tavro_null_sink.monitor', '--rate=16000', '--channels=1', '--latency-msec=50', '--file-format=wav', file], { stdio: 'ignore' });
    rec.on('error', reject);
    setTimeout(() => rec.kill('SIGTERM'), ms);
    rec.on('exit', () => {
      try {
        resolve(existsSync(file) ? rmsDb(file) : -Infinity);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });
  });
}

// A WAV of an hour, 48 kHz 16-bit stereo: sparse silence, then a 440 Hz
// tone in the last twenty seconds.
function hourWithToneAtItsEnd(file) {
  const rate = 48000;
  const frame = 4;
  const data = rate * frame * 3600;
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(2, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * frame, 28);
  head.writeUInt16LE(frame, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data, 40);
  const tone = Buffer.alloc(rate * frame * 20);
  for (let i = 0; i < rate * 20; i++) {
    const v = Math.round(12000 * Math.sin((2 * Math.PI * 440 * i) / rate));
    tone.writeInt16LE(v, i * frame);
    tone.writeInt16LE(v, i * frame + 2);
  }
  mkdirSync(dirname(file), { recursive: true });
  const fd = openSync(file, 'w');
  try {
    writeSync(fd, head, 0, head.length, 0);
    ftruncateSync(fd, 44 + data);
    writeSync(fd, tone, 0, tone.length, 44 + data - tone.length);
  } finally {
    closeSync(fd);
  }
}

// A screenshot once the page has drawn what it holds now: two frames, and
// the controls' short transitions run out.
async function shoot(session, name) {
  mkdirSync(screens, { recursive: true });
  await session.executeAsync(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 400))));`);
  writeFileSync(join(screens, name), await session.screenshot());
}

describe('the home and detail pages in the program', () => {
  let service;
  let program;
  let session;
  before(async () => {
    service = await startAccountService();
    service.aiText.summary = () => '### Plan\n\n- Start at [00:00]';
    program = await startProgram({ seed: serviceSeed(service) });
    session = program.session;
    await waitForPageReady(session);
  });
  after(async () => {
    await program?.stop();
    await service?.close();
  });

  it('walks the guide by clicks: the sample card, its transcript, the summary tab cue and the summary', async () => {
    // A first start: the sample alone, lifted above the blocking layer.
    await session.waitFor(`return document.querySelectorAll('[data-testid="file-card"]').length === 1`, { timeoutMs: 30000 });
    await session.waitFor(`return !!document.querySelector('[data-testid="guide-blocking-layer"]')`);
    await shoot(session, 'program-home-guide-en.png');
    // Nothing else in the column takes the click: the layer is on top.
    const settings = await session.findElement('[data-control="open-settings"]');
    await assert.rejects(session.clickElement(settings), /intercepted|not interactable/i);
    const handles = await session.windowHandles();
    assert.equal(handles.length, 1);

    await click(session, '[data-testid="file-card"]');
    const fileId = Number(await until('the detail route', async () => (await session.url()).match(/#\/home\/detail\/(\d+)$/)?.[1]));
    await session.waitFor(`return !document.querySelector('[data-testid="guide-blocking-layer"]')`);
    await session.waitFor(`return !document.querySelector('[data-control="transcribe-now"]')?.disabled`);
    await click(session, '[data-control="transcribe-now"]');
    await session.waitFor(`return document.querySelectorAll('[data-testid="segment"]').length === 20`, { timeoutMs: 60000 })
      .catch(async (e) => {
        await shoot(session, 'program-walk-failed.png');
        throw e;
      });

    // The summary tab's cue; the transcript tab does not take the click now.
    await session.waitFor(`return !!document.querySelector('[data-testid="summary-tab-cue"]')`);
    await click(session, '[role="tab"]', 'AI Summary');
    await click(session, '[data-control="summarize-now"]');
    await session.waitFor(`return (document.querySelector('.detail-summary-viewer')?.textContent ?? '').trim().length > 20`, { timeoutMs: 30000 });
    await session.waitFor(`return !document.querySelector('[data-testid="summary-tab-cue"]')`);
    assert.equal(await count(session, '[data-testid="detail-guide-block"]'), 0);
    assert.ok(fileId > 0);
  });

  // WebKitGTK plays media through GStreamer, which reads http but not the
  // app's schemes: the player streams the recording from the shell's
  // loopback media server.
  it('plays the recording into the sink, and a segment click seeks there', async () => {
    await session.waitFor(`return document.querySelector('[data-testid="player-bar"]')?.dataset.status === 'playable'`, { timeoutMs: 30000 });
    // The player's element is howler's, outside the document.
    const src = await session.execute(`return (window.Howler?._howls ?? []).map((h) => h._sounds[0]?._node?.currentSrc ?? null)`);
    assert.equal(src.length, 1, `one sound: ${src}`);
    assert.match(src[0], /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/%2F.+%2Faudio%2F/, 'from the media server');
    const silence = await monitorRms(700);
    await click(session, '[data-control="play"]');
    await session.waitFor(`return document.querySelector('[data-testid="player-bar"]')?.dataset.status === 'playing'`);
    // A sound that sat paused since its load takes a few seconds here before
    // its time moves (the whole file was read at load; no request is made
    // then): what is heard is measured once it moves.
    const position = async () => seconds(await text(session, '[data-testid="player-current"]'));
    await until('the time to advance', async () => (await position()) >= 1, 20000);
    const heard = await monitorRms(1500);
    await until('the time to advance on', async () => (await position()) >= 2, 20000);
    assert.ok(heard > -50 && heard > silence + 20, `monitor RMS ${heard} dB while playing, ${silence} dB before`);
    await shoot(session, 'program-detail-playing-en.png');

    await click(session, '[role="tab"]', 'Transcript');
    const target = await session.execute(
      `const seg = document.querySelectorAll('[data-testid="segment"]')[12];
       seg.scrollIntoView({ block: 'center' });
       return seg.querySelector('.detail-segment-time')?.textContent ?? null`,
    );
    assert.match(target, /^\d\d:\d\d$/);
    await click(session, '[data-segment-index="12"] .detail-segment-text');
    await until('the seek to the segment', async () => {
      const now = await position();
      return now >= seconds(target) && now <= seconds(target) + 3;
    }, 15000);
    await click(session, '[data-control="play"]');
    await session.waitFor(`return document.querySelector('[data-testid="player-bar"]')?.dataset.status === 'paused'`);
  });

  // An hour of 48 kHz stereo is 660 MB: the player reads the part it plays
  // in byte ranges. The file is silence that takes no room on the disk, and
  // a tone in its last twenty seconds.
  it('plays the last seconds of an hour-long recording from the media server', async () => {
    const file = join(appDataDir(program.home), 'audio', 'an-hour.wav');
    hourWithToneAtItsEnd(file);
    const duration = await session.executeAsync(
      `const a = new Audio();
       window.__hour = a;
       return await new Promise((ok) => {
         a.onloadedmetadata = () => ok(a.duration);
         a.onerror = () => ok('error ' + a.error.code);
         a.src = window.__KARVO_INTERNALS__.mediaBase + encodeURIComponent(args[0]);
       });`,
      [file],
    );
    assert.equal(duration, 3600);
    // Playing with sound takes a person's click.
    await session.execute(
      `const b = document.createElement('button');
       Object.assign(b, { id: 'hour-play', textContent: 'play' });
       Object.assign(b.style, { position: 'fixed', left: '10px', top: '10px', zIndex: 99999 });
       b.onclick = () => { window.__hour.currentTime = 3585; window.__hour.play(); };
       document.body.appendChild(b);`,
    );
    try {
      await session.clickElement(await session.findElement('#hour-play'));
      await until('the hour’s last seconds to play', () => session.execute('return window.__hour.currentTime > 3585.5'), 20000);
      const heard = await monitorRms(1500);
      assert.ok(heard > -30, `monitor RMS ${heard} dB at 59:46`);
    } finally {
      await session.execute(`window.__hour.pause(); window.__hour.removeAttribute('src'); window.__hour.load(); document.getElementById('hour-play').remove()`);
    }
  });

  it('shows both pages in English and Chinese', async () => {
    for (const lang of ['en', 'zh']) {
      await reloadPage(session, `localStorage.setItem(arguments[0], JSON.stringify(arguments[1]))`, [LANGUAGE_KEY, lang]);
      const [summaryTab, transcriptTab] = lang === 'zh' ? ['智能总结', '转写'] : ['AI Summary', 'Transcript'];
      await shoot(session, `program-home-${lang}.png`);
      await click(session, '[role="tab"]', transcriptTab);
      await session.waitFor(`return document.querySelectorAll('[data-testid="segment"]').length === 20`, { timeoutMs: 30000 });
      // The player bar with the recording's length, as it shows once loaded.
      await session.waitFor(`return document.querySelector('[data-testid="player-bar"]')?.dataset.status === 'playable'`, { timeoutMs: 30000 });
      await shoot(session, `program-detail-transcript-${lang}.png`);
      await click(session, '[role="tab"]', summaryTab);
      await session.waitFor(`return (document.querySelector('.detail-summary-viewer')?.textContent ?? '').trim().length > 20`, { timeoutMs: 30000 });
      await shoot(session, `program-detail-summary-${lang}.png`);
    }
  });
});
