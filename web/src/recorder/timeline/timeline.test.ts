// @vitest-environment node
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeClock } from '../testing/fake-clock';
import { nodeRecordingFiles, type NodeRecordingFiles } from '../testing/node-recording-files';
import { RecordingSpill, SpillFailedError } from '../spill/recording-spill';
import { addChunk, outputFramesOf, samplesCopy, type TimelineChunk } from './mix';
import { RecordingTimeline } from './recording-timeline';
import type { AudioSourceMode, RecordingSource } from '../types';

const tone = (frames: number, channels: number, value: number | ((i: number) => number)) =>
  Array.from({ length: frames * channels }, (_, i) => (typeof value === 'number' ? value : value(Math.floor(i / channels))));
const payload = (samples: number[], sample_rate = 48_000, channels = 2) => ({ samples, sample_rate, channels });

function pcmOf(wav: Uint8Array): Int16Array {
  return new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + wav.byteLength));
}

describe('RecordingTimeline placement and render', () => {
  it('mixes two in-step full-scale sources at half gain each: full scale, never above', () => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphoneAndSystem');
    for (let i = 0; i < 10; i++) {
      clock.advance(10);
      t.append('microphone', payload(tone(480, 2, 1)));
      t.append('system', payload(tone(480, 2, 1)));
    }
    const pcm = pcmOf(t.completeToWavBytes());
    expect(pcm.length).toBe(4800 * 2);
    expect(Math.max(...pcm)).toBe(32767);
    expect(pcm.every((v) => v === 32767)).toBe(true);
  });

  it.each([
    ['0.2 s behind: re-anchored, 0.2 s of silence', 200, true],
    ['0.1 s behind: laid end to end', 100, false],
  ])('%s', (_name, lagMs, reanchored) => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphone');
    // 1 s of audio in ten buffers, in step with the clock.
    for (let i = 0; i < 10; i++) {
      clock.advance(100);
      t.append('microphone', payload(tone(4800, 1, 0.5), 48_000, 1));
    }
    // The next buffer arrives lagMs later than its own length.
    clock.advance(100 + lagMs);
    t.append('microphone', payload(tone(4800, 1, 0.25), 48_000, 1));
    const pcm = pcmOf(t.completeToWavBytes());
    const start = reanchored ? 48_000 + lagMs * 48 : 48_000;
    expect(pcm[start * 2]).toBe(Math.trunc(0.25 * 32767));
    expect(pcm[(start - 1) * 2]).toBe(reanchored ? 0 : Math.trunc(0.5 * 32767));
    if (reanchored) expect(pcm[48_000 * 2]).toBe(0);
  });

  it('places 1 600 mono samples at 16 kHz on 4 800 frames, left equal to right', () => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphone');
    clock.advance(100);
    t.append('microphone', payload(tone(1600, 1, (i) => Math.sin(i / 10)), 16_000, 1));
    const pcm = pcmOf(t.completeToWavBytes());
    expect(pcm.length / 2).toBe(4800);
    for (let f = 0; f < 4800; f++) expect(pcm[f * 2]).toBe(pcm[f * 2 + 1]);
    expect(pcm.some((v) => v !== 0)).toBe(true);
  });

  it('renders nothing as one silent frame, 48 bytes, while the clock never moved', () => {
    const t = new RecordingTimeline(fakeClock());
    t.start('microphone');
    const wav = t.completeToWavBytes();
    expect(wav.length).toBe(48);
    expect(new DataView(wav.buffer).getUint32(40, true)).toBe(4);
  });

  it('renders elapsed time without buffers as silence', () => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('system');
    clock.advance(500);
    expect(t.completeToWavBytes().length).toBe(44 + 24_000 * 4);
  });

  it.each<[string, (t: RecordingTimeline) => void, RecordingSource, AudioSourceMode]>([
    ['paused', (t) => t.pause(), 'microphone', 'microphone'],
    ['foreign to the mode', () => {}, 'system', 'microphone'],
    ['foreign to system mode', () => {}, 'microphone', 'system'],
  ])('ignores buffers appended while %s', (_name, before, source, mode) => {
    const clock = fakeClock();
    const make = (withBuffer: boolean) => {
      const t = new RecordingTimeline(clock);
      t.start(mode);
      clock.advance(0);
      before(t);
      if (withBuffer) t.append(source, payload(tone(480, 2, 0.9)));
      return t;
    };
    const a = make(true);
    const b = make(false);
    expect(a.completeToWavBytes()).toEqual(b.completeToWavBytes());
  });

  it('reads channels 0 or a rate that is no number as stereo 48 kHz', () => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphone');
    clock.advance(10);
    t.append('microphone', { samples: tone(480, 2, 0.5), sample_rate: 'x' as never, channels: 0 });
    expect(t.completeToWavBytes().length).toBe(44 + 480 * 4);
  });

  it('gives the audio duration from the furthest chunk end', () => {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphone');
    clock.advance(2500);
    // Two buffers laid end to end from frame 120 000 - 10 000 on.
    t.append('microphone', payload(tone(10_000, 2, 0.1)));
    t.append('microphone', payload(tone(10_000, 2, 0.1)));
    expect(t.getAudioDurationSeconds()).toBe(130_000 / 48_000);
  });
});

// The same buffers through a timeline with a sink and one without: mixed
// buffer sizes and rates, pauses, a source that lags and is re-anchored.
function drive(t: RecordingTimeline, clock: ReturnType<typeof fakeClock>, seconds: number): void {
  let n = 0;
  for (let ms = 0; ms < seconds * 1000; ms += 20) {
    clock.advance(20);
    n++;
    if (n % 700 === 350) t.pause();
    if (n % 700 === 400) t.resume();
    t.append('microphone', payload(tone(320, 1, (i) => Math.sin((n * 320 + i) / 7)), 16_000, 1));
    // The system source delivers 44.1 kHz stereo in uneven buffers and
    // now and then falls behind.
    if (n % 50 !== 0) t.append('system', payload(tone(n % 2 === 0 ? 441 : 1323, 2, (i) => Math.cos(i / 5) * 0.8), 44_100, 2));
  }
}

describe('RecordingTimeline spilled to disk', { timeout: 30_000 }, () => {
  let files: NodeRecordingFiles;
  afterEach(() => files?.cleanUp());

  async function spilledRecording(seconds: number, options = {}) {
    files = nodeRecordingFiles();
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    const spill = await RecordingSpill.open(files, 'rec', options);
    t.start('microphoneAndSystem', (pcm) => spill.append(pcm));
    drive(t, clock, seconds);
    const heldAtEnd = t.heldChunkCount();
    return { spill, remainder: t.complete(), heldAtEnd };
  }

  function wholeRender(seconds: number): Uint8Array {
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    t.start('microphoneAndSystem');
    drive(t, clock, seconds);
    return t.completeToWavBytes();
  }

  it('writes the bytes of one whole render, holding only the last seconds in memory', async () => {
    const { spill, remainder, heldAtEnd } = await spilledRecording(30);
    expect(remainder.spilledFrames).toBeGreaterThan(15 * 48_000);
    // 10 s of lag plus a second's step, two sources at 50 buffers a second.
    expect(heldAtEnd).toBeLessThan(12 * 100);
    const saved = await spill.finish(remainder);
    expect(saved.relativePath).toBe('audio/rec.wav');
    const bytes = new Uint8Array(readFileSync(join(files.root, saved.relativePath)));
    const whole = wholeRender(30);
    expect(bytes.length).toBe(whole.length);
    expect(Buffer.compare(bytes, whole)).toBe(0);
    const soxi = spawnSync('soxi', [join(files.root, saved.relativePath)], { encoding: 'utf8' });
    expect(soxi.stdout).toMatch(/Channels\s*: 2/);
    expect(soxi.stdout).toMatch(/Sample Rate\s*: 48000/);
  });

  it('writes RF64 past the RIFF sizes (a faked bound), with the same samples', async () => {
    const { spill, remainder } = await spilledRecording(15, { rf64AboveBytes: 1_000_000 });
    const saved = await spill.finish(remainder);
    const bytes = new Uint8Array(readFileSync(join(files.root, saved.relativePath)));
    expect(Buffer.from(bytes.subarray(0, 4)).toString('latin1')).toBe('RF64');
    const whole = wholeRender(15);
    expect(bytes.length).toBe(whole.length + 36);
    expect(Buffer.compare(bytes.subarray(80), whole.subarray(44))).toBe(0);
    const soxi = spawnSync('soxi', ['-s', join(files.root, saved.relativePath)], { encoding: 'utf8' });
    expect(Number(soxi.stdout.trim()) * 4).toBe(whole.length - 44);
    expect(spawnSync('ls', [join(files.root, 'audio')], { encoding: 'utf8' }).stdout.trim()).toBe('rec.wav');
  });

  it('keeps a recording whose writes fail: completion fails, another place gets it whole', async () => {
    files = nodeRecordingFiles();
    const clock = fakeClock();
    const t = new RecordingTimeline(clock);
    const spill = await RecordingSpill.open(files, 'rec');
    files.failWritesAfter(5);
    t.start('microphoneAndSystem', (pcm) => spill.append(pcm));
    drive(t, clock, 25);
    await expect(spill.finish(t.complete())).rejects.toThrow(SpillFailedError);
    expect(readFileSync(join(files.root, 'audio/rec.wav.part')).length).toBeGreaterThan(44);
    files.failWritesAfter(Infinity);
    const elsewhere = join(files.root, 'elsewhere.wav');
    const size = await spill.saveElsewhere({ absolute: elsewhere });
    const whole = wholeRender(25);
    expect(size).toBe(whole.length);
    expect(Buffer.compare(readFileSync(elsewhere), whole)).toBe(0);
  });

  it('keeps a complete part file when the rename fails, and saves it elsewhere', async () => {
    const { spill, remainder } = await spilledRecording(12);
    files.failRenames(true);
    await expect(spill.finish(remainder)).rejects.toThrow('Read-only file system');
    const elsewhere = join(files.root, 'other.wav');
    await spill.saveElsewhere({ absolute: elsewhere });
    expect(Buffer.compare(readFileSync(elsewhere), wholeRender(12))).toBe(0);
  });
});

describe('mixing one chunk', () => {
  // The interpolation exactly as the format defines it, sample by sample.
  function literal(chunk: TimelineChunk, frames: number): Float32Array {
    const mix = new Float32Array(frames * 2);
    const c = Math.max(1, chunk.channels);
    const F = Math.floor(chunk.samples.length / c);
    const clean = (v: number | undefined) => (v === undefined || !Number.isFinite(v) ? 0 : Math.min(1, Math.max(-1, v)));
    for (let s = 0; s < chunk.outputFrames; s++) {
      const p = (s * chunk.sampleRate) / 48_000;
      const i0 = Math.min(F - 1, Math.floor(p));
      const i1 = Math.min(F - 1, i0 + 1);
      const f = p - i0;
      for (let k = 0; k < 2; k++) {
        const ch = c === 1 ? 0 : Math.min(k, c - 1);
        const x0 = clean(chunk.samples[i0 * c + ch]);
        const x1 = clean(chunk.samples[i1 * c + ch]);
        const idx = (chunk.startFrame + s) * 2 + k;
        if (idx < mix.length) mix[idx] = mix[idx]! + (x0 + (x1 - x0) * f) * chunk.gain;
      }
    }
    return mix;
  }

  it.each([
    ['48 kHz stereo', 48_000, 2],
    ['48 kHz mono', 48_000, 1],
    ['48 kHz, four channels', 48_000, 4],
    ['44.1 kHz stereo', 44_100, 2],
    ['16 kHz mono', 16_000, 1],
  ])('gives the samples the interpolation gives: %s', (_name, sampleRate, channels) => {
    const raw = Array.from({ length: 700 * channels }, (_, i) => (i % 97 === 0 ? NaN : i % 89 === 0 ? 3 : Math.sin(i * 0.37)));
    const chunk: TimelineChunk = { channels, gain: 0.5, sampleRate, samples: samplesCopy(raw), startFrame: 17, outputFrames: outputFramesOf(raw.length, channels, sampleRate) };
    const frames = chunk.startFrame + chunk.outputFrames - 5;
    const mix = new Float32Array(frames * 2);
    addChunk(chunk, 0, mix);
    expect(mix).toEqual(literal(chunk, frames));
    // Window by window, the same floats.
    const windows = new Float32Array(frames * 2);
    for (let from = 0; from < frames; from += 64) {
      const part = new Float32Array(Math.min(64, frames - from) * 2);
      addChunk(chunk, from, part);
      windows.set(part, from * 2);
    }
    expect(windows).toEqual(mix);
  });
});
