// The recorders and the conversion in the real program under Xvfb, over the
// test script's PulseAudio (a null source and a null sink): live events reach
// the page from the capture threads, the WAV files land in the data folder's
// "audio" folder, and ffmpeg runs from beside the program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invokeCommand, startProgram, waitForPageReady } from './webdriver.mjs';

const probe = (file) =>
  JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=sample_rate,channels,codec_name', '-of', 'json', file], {
      encoding: 'utf8',
    }),
  ).streams[0];

describe('audio capture and conversion in the program', () => {
  let program;
  let session;
  let audioDir;
  const invoke = (name, args) => invokeCommand(session, name, args);

  before(async () => {
    program = await startProgram();
    session = program.session;
    await waitForPageReady(session);
    audioDir = join(program.home, 'data', 'com.brantoric.tavrodesktop', 'audio');
    mkdirSync(join(audioDir, 'imports'), { recursive: true });
    // The page keeps what the live events carry.
    await session.execute(`
      window.__captured = { 'audio-data': [], 'system-audio-data': [], status: [] };
      for (const name of ['audio-data', 'system-audio-data'])
        window.__KARVO_INTERNALS__.listen(name, (p) =>
          window.__captured[name].push({ n: p.samples.length, rate: p.sample_rate, channels: p.channels }));
      window.__KARVO_INTERNALS__.listen('recording-status-changed', (p) => window.__captured.status.push(p));
    `);
  });
  after(async () => {
    await program?.stop();
  });

  it('records the microphone with live events and writes the WAV the tools read', async () => {
    assert.deepEqual(await invoke('check_microphone_hardware', {}), { value: true });
    assert.deepEqual(await invoke('start_recording', {}), { value: null });
    await session.waitFor(`return window.__captured['audio-data'].length >= 5`);
    const path = join(audioDir, 'e2e-mic.wav');
    assert.deepEqual(await invoke('stop_recording', { path }), { value: path });
    const events = await session.execute(`return window.__captured['audio-data']`);
    const { rate, channels } = events[0];
    assert.ok(events.every((e) => e.rate === rate && e.channels === channels));
    const stream = probe(path);
    assert.equal(stream.codec_name, 'pcm_s16le');
    assert.equal(Number(stream.sample_rate), rate);
    assert.equal(stream.channels, channels);
    assert.equal(execFileSync('soxi', ['-r', path], { encoding: 'utf8' }).trim(), String(rate));
    const status = await session.execute(`return window.__captured.status`);
    assert.deepEqual(status.at(-1), { isPaused: false, isRecording: false });
  });

  it('refuses a recording path outside the audio folder', async () => {
    const before = await session.execute(`return window.__captured['audio-data'].length`);
    assert.deepEqual(await invoke('start_recording', {}), { value: null });
    await session.waitFor(`return window.__captured['audio-data'].length > arguments[0]`, { args: [before] });
    const outside = join(program.home, 'escape.wav');
    assert.deepEqual(await invoke('stop_recording', { path: outside }), {
      error: `创建文件失败: Invalid AppData audio path: ${outside}`,
    });
  });

  it('records the system audio to bytes that decode to a WAV', async () => {
    assert.deepEqual(await invoke('start_system_audio_recording', {}), { value: null });
    assert.deepEqual(await invoke('is_system_audio_paused', {}), { value: false });
    const reply = await invoke('stop_system_audio_recording_to_bytes', {});
    assert.equal(typeof reply.value, 'string', JSON.stringify(reply));
    const wav = Buffer.from(reply.value, 'base64');
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.toString('latin1', 8, 12), 'WAVE');
    assert.equal(wav.readUInt32LE(4), wav.length - 8);
  });

  it('converts an m4a to 16 kHz mono PCM with the ffmpeg beside the program', async () => {
    const source = join(audioDir, 'imports', 'a.m4a');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1',
      '-ac', '2', '-c:a', 'aac', source]);
    const reply = await invoke('transcode_audio', {
      input: { channels: 1, sampleRate: 16000, sourcePath: 'audio/imports/a.m4a', targetPath: 'audio\\transcoded\\a.wav', targetFormat: 'wav' },
    });
    const target = join(audioDir, 'transcoded', 'a.wav');
    assert.deepEqual(reply, { value: { targetPath: 'audio\\transcoded\\a.wav', bytes: readFileSync(target).length } });
    const stream = probe(target);
    assert.equal(stream.codec_name, 'pcm_s16le');
    assert.equal(stream.sample_rate, '16000');
    assert.equal(stream.channels, 1);
  });
});
