// Mixing the timeline's chunks into 48 kHz stereo, and the 16-bit encoding
// of the mix. One window of output frames at a time: a chunk adds only the
// frames of it that fall into the window, in the order the chunks arrived,
// so mixing a recording window by window gives the same floats, and so the
// same bytes, as mixing it whole.
import { OUTPUT_CHANNELS, OUTPUT_SAMPLE_RATE } from './wav-header';

export interface TimelineChunk {
  channels: number;
  gain: number;
  sampleRate: number;
  // Interleaved, as captured (cleaned when mixed).
  samples: Float32Array;
  startFrame: number;
  // Frames on the 48 kHz axis.
  outputFrames: number;
}

/** max(1, round(F / rate × 48 000)) with F whole input frames. */
export function outputFramesOf(sampleCount: number, channels: number, sampleRate: number): number {
  const frames = Math.floor(sampleCount / Math.max(1, channels));
  return Math.max(1, Math.round((frames / sampleRate) * OUTPUT_SAMPLE_RATE));
}

/** A private copy of captured samples as 32-bit floats (what is no number
 *  becomes NaN, cleaned when mixed). */
export function samplesCopy(samples: ArrayLike<number>): Float32Array {
  const out = new Float32Array(samples.length);
  out.set(samples);
  return out;
}

/** A sample as the mix takes it: a missing or non-finite value reads as 0,
 *  the rest clamped to [-1, 1]. */
const cleaned = (v: number): number => (v >= -1 && v <= 1 ? v : v > 1 && v !== Infinity ? 1 : v < -1 && v !== -Infinity ? -1 : 0);

/** Adds the chunk's frames that lie in [from, from + mix.length / 2) into
 *  `mix`, linearly interpolated from its own rate. */
export function addChunk(chunk: TimelineChunk, from: number, mix: Float32Array): void {
  const to = from + mix.length / OUTPUT_CHANNELS;
  const first = Math.max(0, from - chunk.startFrame);
  const end = Math.min(chunk.outputFrames, to - chunk.startFrame);
  if (end <= first) return;
  const c = Math.max(1, chunk.channels);
  const frames = Math.floor(chunk.samples.length / c);
  const last = frames - 1;
  // A mono source feeds both sides; one of more than two channels gives its first two.
  const right = c === 1 ? 0 : 1;
  const { samples, gain } = chunk;
  let at = (chunk.startFrame + first - from) * OUTPUT_CHANNELS;
  if (chunk.sampleRate === OUTPUT_SAMPLE_RATE) {
    // Frame s is input frame s exactly (f = 0, and A = F): the
    // interpolation gives the sample itself, so the sum is the same
    // without it.
    if (c === 2) {
      // Stereo: the mix and the samples advance together.
      const offset = at - first * 2;
      for (let i = first * 2, stop = end * 2; i < stop; i++) {
        let x = samples[i]!;
        if (!(x >= -1 && x <= 1)) x = cleaned(x);
        mix[i + offset] = mix[i + offset]! + x * gain;
      }
      return;
    }
    for (let s = first; s < end; s++, at += OUTPUT_CHANNELS) {
      const b = s * c;
      mix[at] = mix[at]! + cleaned(samples[b]!) * gain;
      mix[at + 1] = mix[at + 1]! + cleaned(samples[b + right]!) * gain;
    }
    return;
  }
  for (let s = first; s < end; s++, at += OUTPUT_CHANNELS) {
    const p = (s * chunk.sampleRate) / OUTPUT_SAMPLE_RATE;
    let i0 = Math.floor(p);
    if (i0 > last) i0 = last;
    const i1 = i0 + 1 > last ? last : i0 + 1;
    const f = p - i0;
    const b0 = i0 * c;
    const b1 = i1 * c;
    const l0 = cleaned(samples[b0]!);
    const r0 = cleaned(samples[b0 + right]!);
    mix[at] = mix[at]! + (l0 + (cleaned(samples[b1]!) - l0) * f) * gain;
    mix[at + 1] = mix[at + 1]! + (r0 + (cleaned(samples[b1 + right]!) - r0) * f) * gain;
  }
}

/** The mix as 16-bit little-endian PCM: clamped to [-1, 1], negative values
 *  times 32 768, others times 32 767, truncated toward zero. */
export function encodePcm16(mix: Float32Array): Uint8Array {
  const out = new Int16Array(mix.length);
  for (let i = 0; i < mix.length; i++) {
    let v = mix[i]!;
    v = v < -1 ? -1 : v > 1 ? 1 : v;
    // The typed array truncates toward zero, as the format wants.
    out[i] = v < 0 ? v * 32768 : v * 32767;
  }
  const bytes = new Uint8Array(out.buffer);
  // WAV samples are little-endian; so is every machine this runs on, but a
  // big-endian one swaps here.
  if (!LITTLE_ENDIAN) for (let i = 0; i < bytes.length; i += 2) [bytes[i], bytes[i + 1]] = [bytes[i + 1]!, bytes[i]!];
  return bytes;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** Frames [from, to) of every chunk, mixed and encoded; `scratch`, when it
 *  has the window's size, is the mix buffer (zeroed here). */
export function renderWindow(chunks: readonly TimelineChunk[], from: number, to: number, scratch?: Float32Array): Uint8Array {
  const size = (to - from) * OUTPUT_CHANNELS;
  const mix = scratch && scratch.length === size ? scratch.fill(0) : new Float32Array(size);
  for (const chunk of chunks) addChunk(chunk, from, mix);
  return encodePcm16(mix);
}
