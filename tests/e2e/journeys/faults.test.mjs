// Faults a person meets, and what they find afterwards: the sound server
// dies while they record (what was captured is kept and plays); the
// program is killed outright while it records and while it downloads a
// model (the next start on the same data folder shows no broken card and
// no half-written file as done, and the download goes on from where it
// stopped); the disk fills up during an import (a clear message, nothing
// half made). In an English desktop, the last two also in a Chinese one.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { bursts, rmsDb, seedModel } from '../recording-world.mjs';
import { until } from '../webdriver.mjs';
import { answerFileDialog, signInByEmail } from './meeting-steps.mjs';
import { User, assetPath, openSample, photographedOnFailure, run } from './meeting-world.mjs';
import { journey } from './world.mjs';

const MODEL = 'ggml-small';
const world = journey('faults');

// A sound server of the journey's own, so that killing it leaves the test
// run's alone: a null sink whose monitor, remapped, is the default
// microphone.
async function privateSoundServer(dir) {
  mkdirSync(dir, { recursive: true });
  const socket = join(dir, 'native');
  writeFileSync(join(dir, 'default.pa'), [
    `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    'load-module module-null-sink sink_name=fault_mic sink_properties=device.description=FaultMic',
    'load-module module-null-sink sink_name=fault_out sink_properties=device.description=FaultOut',
    'load-module module-remap-source master=fault_mic.monitor source_name=fault_mic_in',
    'set-default-source fault_mic_in',
    'set-default-sink fault_out',
    '',
  ].join('\n'));
  const server = spawn('pulseaudio', ['-n', '-F', join(dir, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--log-target=stderr'], {
    // Off the session bus, where the test run's server holds the name it would take.
    env: { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dir, 'no-bus')}` },
    stdio: 'ignore',
  });
  await until('the private sound server', () => existsSync(socket), 20000);
  const env = { PULSE_SERVER: `unix:${socket}` };
  return {
    env,
    play: (device, file) =>
      new Promise((resolve) => spawn('paplay', [`--device=${device}`, file], { env: { ...process.env, ...env }, stdio: 'ignore' }).once('exit', resolve)),
    async kill() {
      const gone = new Promise((r) => (server.exitCode !== null || server.signalCode !== null ? r() : server.once('exit', r)));
      server.kill('SIGKILL');
      await gone;
    },
  };
}

// Kills the program's own process outright and waits until it is gone.
async function killProgram() {
  const pid = world.program.pid();
  assert.ok(pid, 'the program runs');
  process.kill(pid, 'SIGKILL');
  await until('the killed program gone', () => !existsSync(`/proc/${pid}/exe`), 10000);
}

const integrity = () => world.sql('PRAGMA integrity_check')[0].integrity_check;
const cardIds = () => world.session.execute(`return [...document.querySelectorAll('[data-region="library"] [data-file-id]')].map((e) => Number(e.dataset.fileId))`);
const recordingFor = (seconds) => `return /00:0[${seconds}-9]/.test(document.querySelector('[data-region="recording-time"]')?.innerText ?? '')`;

// Whether the page's record of the running download has reached the web
// view's local storage file.
const downloadRecordedOnDisk = () =>
  world
    .localStorageOnDisk()
    .some((r) => r.key === 'tavro.transcription.localModelDownloads.v1' && JSON.parse(r.value)[MODEL]?.status === 'downloading');

// The size of the model download's part file (0 while there is none).
const partSize = () => {
  const part = join(world.dataDir, 'model-downloads', 'transcription', `${MODEL}.part`);
  return existsSync(part) ? statSync(part).size : 0;
};

// An archive of the tone model with 4 MiB of stored bytes beside it: more
// than the 1 MiB the download holds in memory before it writes its part
// file, so that a kill finds some of it on disk.
function modelArchive(work) {
  const dir = join(work, 'archive');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
  const pad = Buffer.alloc(4 << 20);
  for (let i = 0; i < pad.length; i += 1) pad[i] = (i * 7919) & 0xff;
  writeFileSync(join(dir, 'pad.dat'), pad);
  run('zip', ['-q', '-0', '-j', join(dir, 'm.zip'), join(dir, `${MODEL}.bin`), join(dir, 'pad.dat')]);
  return readFileSync(join(dir, 'm.zip'));
}

// The model's row on the settings window's AI Models page.
async function modelsPage() {
  await world.settingsPage('/setting/aimodel');
  return new User(world.session);
}

describe('journey: faults a person meets', { timeout: 600_000 }, () => {
  it('keeps what was recorded when the sound server dies, and it plays', async () => {
    const sound = await privateSoundServer(join(world.work, 'pulse'));
    await world.start({ fresh: true, lang: 'en', seed: seedModel, extraEnv: sound.env });
    const user = new User(world.session);
    await photographedOnFailure(world, async () => {
      await openSample(user);
      await user.click('[data-control="record"]');
      await user.see('recording', recordingFor(1), { timeoutMs: 30000 });
      await sound.play('fault_mic', bursts(join(world.work, 'before.wav'), [250, 350, 550]));
      await sound.kill();
      // The recorder tells the microphone went away and holds what it has.
      await user.find('.ant-modal-confirm', { text: 'Microphone disconnected. Recording has been paused.', partial: true, timeoutMs: 30000 });
      await world.shot('sound-server-gone');
      await user.click('.ant-modal-confirm button', { text: 'Got it' });
      const panel = await user.text('[data-region="recorder-panel"]');
      assert.match(panel, /Paused/);
      await world.shot('paused');
      await user.click('[data-control="done"]');
      const row = await user.see('the kept recording', () => world.sql(`SELECT id, url, duration, size FROM files WHERE isGuidePreset = 0`)[0], { timeoutMs: 30000 });
      const path = assetPath(row.url);
      assert.equal(statSync(path).size, row.size);
      assert.ok(row.duration >= 3, `kept ${row.duration} s (the panel said: ${panel})`);
      assert.ok(rmsDb(path) > -40, 'the kept recording holds the sound from before the server died');
      assert.match(run('soxi', ['-t', path]), /wav/i);
      await user.see('its detail', `return location.hash.endsWith('/home/detail/${row.id}')`);
      await world.shot('kept-recording');
    });
  });

  it('after a kill while recording, the next start shows no card for it and no half-written file', async () => {
    await world.start({ fresh: true, lang: 'en', seed: seedModel });
    const user = new User(world.session);
    await photographedOnFailure(world, async () => {
      await openSample(user);
      const before = await cardIds();
      await user.click('[data-control="record"]');
      await user.see('recording', recordingFor(3), { timeoutMs: 30000 });
      await world.shot('recording-before-the-kill');
      await killProgram();
      const left = readdirSync(join(world.dataDir, 'audio'));
      await world.start();
      const after = new User(world.session);
      await after.see('the library', `return document.querySelectorAll('[data-region="library"] [data-file-id]').length > 0`, { timeoutMs: 30000 });
      assert.equal(integrity(), 'ok');
      assert.deepEqual(world.sql('SELECT id FROM files WHERE isGuidePreset = 0'), [], `no row for the killed recording (the folder held ${left})`);
      assert.deepEqual(await cardIds(), before, 'the same cards as before the recording');
      await world.shot('after-the-kill');
    });
  });

  for (const lang of ['en', 'zh']) {
    it(`after a kill during a model download, the row says so and the download goes on from where it stopped (${lang})`, async () => {
      world.service.addModel('whisper', `${MODEL}-nomlmodelc.zip`, modelArchive(world.work));
      // The first 2 MiB, then nothing until the program is killed.
      world.service.modelStream = { chunkBytes: 2 << 20, hold: true };
      await world.start({ fresh: true, lang });
      await photographedOnFailure(world, async () => {
        await openSample(new User(world.session));
        await world.openSettings();
        const settings = new User(world.session);
        await signInByEmail(settings, world.service, `faults.${lang}@example.test`, undefined, () => settings.click('[data-testid="setting-account-entry"]'));
        let page = await modelsPage();
        await page.click(`[data-testid="model-download-${MODEL}"]`);
        await page.find(`[data-testid="model-progress-${MODEL}"]`);
        await until('the first bytes on disk', () => partSize() > 0, 20000);
        await world.shot('downloading');
        // WebKit writes local storage behind the page's back, a moment after
        // the page: a kill before that loses the page's record of the
        // download as a crash of WebKit's own would. Kill once it is written.
        await until('the download recorded on disk', () => downloadRecordedOnDisk(), 15000);
        const kept = partSize();
        await killProgram();

        world.service.modelStream = { chunkBytes: 64 * 1024, pauseMs: 50 };
        await world.start();
        assert.ok(!existsSync(join(world.dataDir, 'models', 'transcription', MODEL, `${MODEL}.bin`)), 'no model installed');
        page = await modelsPage();
        await page.find(`[data-testid="model-failed-${MODEL}"]`);
        await world.shot('download-interrupted');
        await page.click(`[data-testid="model-download-${MODEL}"]`);
        await page.find(`[data-testid="model-in-use-${MODEL}"]`, { timeoutMs: 60000 });
        const asks = world.service.requests.filter((r) => r.path === 'download_models');
        assert.equal(asks.at(-1).rangeStart, kept, 'the second download asked only for the rest');
        assert.ok(existsSync(join(world.dataDir, 'models', 'transcription', MODEL, `${MODEL}.bin`)));
        await world.shot('download-resumed');
      });
    });
  }

  for (const lang of ['en', 'zh']) {
    it(`says the disk is full during an import and leaves nothing half made (${lang})`, async () => {
      const big = join(world.work, 'big meeting.wav');
      if (!existsSync(big)) run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', big, 'synth', '300', 'sine', '440', 'vol', '0.3']);
      // The data folder on a small disk of its own.
      let disk;
      await world.start({
        fresh: true,
        lang,
        seed: (dataDir) => {
          run('mount', ['-t', 'tmpfs', '-o', 'size=24m,mode=0700', 'tmpfs', dataDir]);
          disk = dataDir;
          seedModel(dataDir);
        },
      });
      try {
        const user = new User(world.session);
        await photographedOnFailure(world, async () => {
          await openSample(user);
          const before = world.sql('SELECT count(*) AS n FROM files')[0].n;
          await user.click('[data-control="add-menu"]');
          await answerFileDialog(world.program, () => user.click('.ant-dropdown-menu-item', { text: { en: 'Import File', zh: '\u5bfc\u5165\u6587\u4ef6' }[lang] }), big, {
            replaceName: false,
          });
          const message = await user.see('the import\u2019s message', `return document.querySelector('.ant-message-notice')?.innerText.trim() || null`, { timeoutMs: 60000 });
          await world.shot('disk-full');
          assert.match(message, { en: /space|full/i, zh: /\u7a7a\u95f4|\u5df2\u6ee1/ }[lang], `the message names the full disk: ${message}`);
          assert.equal(world.sql('SELECT count(*) AS n FROM files')[0].n, before, 'no row for the import');
          const stored = new Set(world.sql('SELECT url FROM files').map((r) => basename(assetPath(r.url))));
          const half = readdirSync(join(world.dataDir, 'audio')).filter((f) => !stored.has(f));
          assert.deepEqual(half, [], 'no file in the audio folder without its row');
          assert.equal(integrity(), 'ok');
        });
      } finally {
        await world.stop();
        if (disk) run('umount', ['-l', disk]);
      }
    });
  }
});
