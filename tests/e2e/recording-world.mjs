// What the real-program tests of recording share, over the test script's
// PulseAudio: sinks of our own stand for the microphone (its monitor, made
// a source of its own by module-remap-source since the recorder takes no
// monitor for a microphone, is the default source) and for the system's
// output, and paplay feeds them tone bursts that the engine's tone back end
// turns into words.
import { after, afterEach, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { clickWhenStill, printProgramEnd, seedGuideFinished, startProgram, waitForPageReady } from './webdriver.mjs';

export const MODEL = 'ggml-small';
// The program writes the database meanwhile: wait for its lock a while.
export const sql = (db, query) =>
  JSON.parse(execFileSync('sqlite3', ['-json', '-cmd', '.timeout 5000', db, query], { encoding: 'utf8' }).trim() || '[]');
export const pactl = (...args) => execFileSync('pactl', args, { encoding: 'utf8' }).trim();
export const soxi = (flag, file) => execFileSync('soxi', [flag, file], { encoding: 'utf8' }).trim();
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A downloaded model whose file picks the engine's tone back end.
export function seedModel(dataDir) {
  const dir = join(dataDir, 'models', 'transcription', MODEL);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${MODEL}.bin`), 'vantor-model 1\nbackend=tone\n');
}

// Bursts of `hz` tones, 0.6 s each with 0.6 s of silence after, as a WAV.
export function bursts(file, hzList, rate = 44100) {
  const parts = hzList.map((hz, i) => {
    const part = `${file}.${i}.wav`;
    execFileSync('sox', ['-n', '-r', String(rate), '-c', '2', '-b', '16', part, 'synth', '0.6', 'sine', String(hz), 'vol', '0.8', 'pad', '0.3', '0.6']);
    return part;
  });
  execFileSync('sox', [...parts, file]);
  for (const p of parts) rmSync(p);
  return file;
}

export const play = (device, file) =>
  new Promise((resolve, reject) => {
    const p = spawn('paplay', [`--device=${device}`, file], { stdio: 'ignore' });
    p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`paplay exited ${code}`))));
  });

// The audio format PulseAudio gives a source ("s16le 2ch 44100Hz").
export function sourceSpec(name) {
  const line = pactl('list', 'short', 'sources').split('\n').find((l) => l.split('\t')[1] === name);
  const [, channels, rate] = /(\d+)ch (\d+)Hz/.exec(line);
  return { channels, rate };
}

// Waits for the control to show, then for the page to be still, before
// clicking it: after a reload the page is ready before the library column
// has drawn its controls, and the recorder panel zooms in from a fifth of
// its size, so that a click while it grows is pressed over the control and
// let go where the control no longer is (the click then goes to the panel).
export const click = (session, selector) => clickWhenStill(session, selector);

export const shots = process.env.TAVRO_SCREENSHOT_DIR ?? join(tmpdir(), 'tavro-screenshots');
// A screenshot of the meeting recorder bar's window once it has taken the
// size its view asks for and drawn it, its content not cut off; answers
// the window's height.
export async function shoot(session, name) {
  mkdirSync(shots, { recursive: true });
  const height = await session.executeAsync(`
    let last = -1;
    for (let same = 0; same < 3; ) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100)));
      same = innerHeight === last ? same + 1 : 0;
      last = innerHeight;
    }
    return innerHeight`);
  writeFileSync(join(shots, `program-meeting-bar-${name}.png`), await session.screenshot());
  const card = await session.execute(`const c = document.querySelector('.meeting-bar-card'); return [c.scrollHeight, c.clientHeight]`);
  assert.ok(card[0] <= card[1], `the ${name} view fits its window: ${card}`);
  return height;
}

// The RMS level (dB) of a file, or of one band of it (sox writes its
// statistics to the error stream).
export function rmsDb(file, band) {
  const r = spawnSync('sox', [file, '-n', ...(band ? ['sinc', band] : []), 'stats'], { encoding: 'utf8' });
  const m = /RMS lev dB\s+(-?[\d.]+|-inf)/.exec(r.stderr);
  return m && m[1] !== '-inf' ? Number(m[1]) : -Infinity;
}

// The sinks and sources of the recorder tests and the programs they start:
// call inside a describe; `world.start()` starts a program with the tone
// model and the guide finished, stopped after each test; `world.work` is
// a scratch folder. A failed test prints the end of its programs' logs.
export function recordingWorld() {
  const modules = [];
  const programs = [];
  let defaultSource;
  let defaultSink;
  const world = {
    work: '',
    async start(options = {}) {
      const program = await startProgram({ seed: seedModel, ...options });
      programs.push(program);
      await waitForPageReady(program.session);
      await seedGuideFinished(program.session);
      return program;
    },
  };
  before(() => {
    world.work = mkdtempSync(join(tmpdir(), 'tavro-rec-e2e-'));
    const info = pactl('info');
    defaultSource = /Default Source: (.*)/.exec(info)[1];
    defaultSink = /Default Sink: (.*)/.exec(info)[1];
    for (const name of ['tavro_rec_mic', 'tavro_rec_out'])
      modules.push(pactl('load-module', 'module-null-sink', `sink_name=${name}`, `sink_properties=device.description=${name}`));
    modules.push(pactl('load-module', 'module-remap-source', 'master=tavro_rec_mic.monitor', 'source_name=tavro_rec_mic_in'));
    // The microphone is the first sink's monitor; the system's output the second sink.
    pactl('set-default-source', 'tavro_rec_mic_in');
    pactl('set-default-sink', 'tavro_rec_out');
  });
  after(() => {
    pactl('set-default-source', defaultSource);
    pactl('set-default-sink', defaultSink);
    for (const m of modules.reverse()) pactl('unload-module', m);
    rmSync(world.work, { recursive: true, force: true });
  });
  afterEach(async (t) => {
    // A failed test's programs tell what they did before they stop.
    for (const p of programs.splice(0)) {
      if (!t.passed) printProgramEnd(p);
      await p.stop();
    }
  });
  return world;
}
