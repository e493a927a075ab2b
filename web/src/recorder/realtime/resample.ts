// A captured buffer as the engine's stream takes it: 16 kHz mono, at most
// one second of it per buffer.
import type { AudioDataPayload } from '../../native';

export const ENGINE_SAMPLE_RATE = 16_000;
export const MAX_RESAMPLED_PER_BUFFER = 16_000;

export interface Resampled {
  samples: Float32Array;
  // Input frames and rate, for the stream's place on the timeline.
  inputFrames: number;
  inputRate: number;
  inputChannels: number;
}

export function resampleTo16kMono(payload: AudioDataPayload): Resampled | undefined {
  const raw = payload?.samples ?? [];
  const c0 = Math.floor(Number(payload?.channels));
  const channels = Number.isFinite(c0) && c0 > 0 ? c0 : 1;
  const rate = Number(payload?.sample_rate);
  const frames = Math.floor(raw.length / channels);
  if (frames === 0) return undefined;
  const at = (i: number): number => {
    const v = raw[i];
    return typeof v === 'number' && Number.isFinite(v) ? v : 0;
  };
  let out: Float32Array;
  if (channels === 1 && rate === ENGINE_SAMPLE_RATE) {
    out = new Float32Array(Math.min(raw.length, MAX_RESAMPLED_PER_BUFFER));
    for (let i = 0; i < out.length; i++) out[i] = at(i);
  } else {
    const n = Math.min(MAX_RESAMPLED_PER_BUFFER, Math.max(1, Math.round((frames / rate) * ENGINE_SAMPLE_RATE)));
    if (!Number.isFinite(n)) return undefined;
    out = new Float32Array(n);
    const last = frames - 1;
    const average = (frame: number) => {
      let sum = 0;
      for (let k = 0; k < channels; k++) sum += at(frame * channels + k);
      return sum / channels;
    };
    for (let d = 0; d < n; d++) {
      const p = (d * rate) / ENGINE_SAMPLE_RATE;
      const i0 = Math.min(last, Math.floor(p));
      const i1 = Math.min(last, i0 + 1);
      const f = p - i0;
      const a = average(i0);
      const v = a + (average(i1) - a) * f;
      out[d] = v < -1 ? -1 : v > 1 ? 1 : v;
    }
  }
  return out.length === 0 ? undefined : { samples: out, inputFrames: frames, inputRate: rate, inputChannels: channels };
}
