// RecordingTimeline: the front end's own copy of a recording. Every captured
// buffer is placed on one 48 kHz axis driven by the clock (consecutive
// buffers of a source end to end, a source re-anchored to the clock when it
// falls more than 0.15 s behind), and the whole is rendered as 16-bit
// stereo WAV.
//
// A long session does not stay in memory: with a sink attached, the frames
// that no later buffer can reach any more are mixed, encoded and handed to
// the sink as they become final, and their chunks dropped. A new chunk
// starts at most its own length plus the re-anchor threshold before the
// clock, so everything more than FINAL_LAG_FRAMES plus the longest buffer
// seen behind the clock is final.
//
// Guaranteed: the bytes handed to the sink followed by the remainder equal,
// byte for byte, the frames of one whole render of the same buffers (the
// mix adds chunks in arrival order, window by window).
// Not guaranteed: that equality for a buffer longer than FINAL_LAG_FRAMES
// (its frames before those already handed over are dropped).
// Thread rule: a page has one thread.
import type { AudioDataPayload } from '../../native';
import type { AudioSourceMode, RecordingSource } from '../types';
import { outputFramesOf, renderWindow, samplesCopy, type TimelineChunk } from './mix';
import { BYTES_PER_FRAME, OUTPUT_SAMPLE_RATE, wavHeader } from './wav-header';

export const REANCHOR_FRAMES = Math.round(OUTPUT_SAMPLE_RATE * 0.15);
export const FINAL_LAG_FRAMES = 10 * OUTPUT_SAMPLE_RATE;
// The final frames go to the sink in pieces of at least this many.
export const SPILL_STEP_FRAMES = OUTPUT_SAMPLE_RATE;

export interface TimelineClock {
  /** Monotonic milliseconds (fractional). */
  monotonicMs(): number;
  /** Wall-clock Unix milliseconds. */
  epochMs(): number;
}

export const pageClock: TimelineClock = {
  monotonicMs: () => (typeof performance !== 'undefined' ? performance.now() : Date.now()),
  epochMs: () => Date.now(),
};

/** Takes the encoded final frames, in order. */
export type FinalFramesSink = (pcm: Uint8Array) => void;

interface Track {
  cursorFrame: number;
  hasSamples: boolean;
}

/** What is left of a completed timeline: its length, the frames already
 *  handed to the sink, and the rest in encoded pieces. */
export interface TimelineRemainder {
  readonly totalFrames: number;
  readonly spilledFrames: number;
  pieces(): Generator<Uint8Array>;
}

export class RecordingTimeline {
  private mode: AudioSourceMode = 'microphone';
  private activeStartedAtMs = 0;
  private elapsedBeforeCurrentRunMs = 0;
  private sessionStartedAtEpochMs = 0;
  private active = false;
  private paused = false;
  private chunks: TimelineChunk[] = [];
  private readonly tracks = new Map<RecordingSource, Track>();
  private largestEndFrame = 0;
  private longestChunkFrames = 0;
  private spilledFrames = 0;
  private sink: FinalFramesSink | undefined;
  // The mix buffer of one spill step, used again and again.
  private readonly scratch = new Float32Array(SPILL_STEP_FRAMES * 2);

  constructor(private readonly clock: TimelineClock = pageClock) {}

  /** A fresh session in `mode`; with a sink, final frames go there. */
  start(mode: AudioSourceMode, sink?: FinalFramesSink): void {
    this.reset();
    this.mode = mode;
    this.activeStartedAtMs = this.clock.monotonicMs();
    this.sessionStartedAtEpochMs = this.clock.epochMs();
    this.active = true;
    this.sink = sink;
  }

  setAudioSourceMode(mode: AudioSourceMode): void {
    this.mode = mode;
  }

  activateSource(source: RecordingSource): void {
    if (!this.tracks.has(source)) this.tracks.set(source, { cursorFrame: this.currentFrame(), hasSamples: false });
  }

  deactivateSource(source: RecordingSource): void {
    this.tracks.delete(source);
  }

  pause(): void {
    if (!this.active || this.paused) return;
    this.elapsedBeforeCurrentRunMs = this.elapsedMs();
    this.paused = true;
  }

  resume(): void {
    if (!this.active || !this.paused) return;
    this.activeStartedAtMs = this.clock.monotonicMs();
    this.paused = false;
  }

  isPaused(): boolean {
    return this.paused;
  }

  isActive(): boolean {
    return this.active;
  }

  getDurationSeconds(): number {
    return Math.max(0, this.elapsedMs() / 1000);
  }

  getAudioDurationSeconds(): number {
    return Math.max(1, this.currentFrame(), this.largestEndFrame) / OUTPUT_SAMPLE_RATE;
  }

  getSessionStartedAtEpochMs(): number {
    return this.sessionStartedAtEpochMs;
  }

  /** Chunks held in memory, for the memory bound's tests. */
  heldChunkCount(): number {
    return this.chunks.length;
  }

  append(source: RecordingSource, payload: AudioDataPayload): void {
    if (!this.active || this.paused || !payload?.samples?.length || !this.takes(source)) return;
    const rawChannels = Math.floor(Number(payload.channels));
    const channels = Number.isFinite(rawChannels) && rawChannels > 0 ? rawChannels : 2;
    const rawRate = Math.floor(Number(payload.sample_rate));
    const sampleRate = Number.isFinite(rawRate) && rawRate > 0 ? rawRate : OUTPUT_SAMPLE_RATE;
    if (Math.floor(payload.samples.length / channels) === 0) return;
    const samples = samplesCopy(payload.samples);
    const outputFrames = outputFramesOf(samples.length, channels, sampleRate);
    let track = this.tracks.get(source);
    const current = this.currentFrame();
    if (!track) {
      track = { cursorFrame: current, hasSamples: false };
      this.tracks.set(source, track);
    }
    const byClock = Math.max(0, current - outputFrames);
    const startFrame = !track.hasSamples || byClock > track.cursorFrame + REANCHOR_FRAMES ? byClock : track.cursorFrame;
    this.chunks.push({
      channels,
      gain: this.mode === 'microphoneAndSystem' ? 0.5 : 1,
      sampleRate,
      samples,
      startFrame,
      outputFrames,
    });
    track.cursorFrame = startFrame + outputFrames;
    track.hasSamples = true;
    this.largestEndFrame = Math.max(this.largestEndFrame, track.cursorFrame);
    this.longestChunkFrames = Math.max(this.longestChunkFrames, outputFrames);
    this.spillFinalFrames();
  }

  /** Ends the session: its length, what went to the sink, the rest to
   *  render. The timeline is reset at once. */
  complete(): TimelineRemainder {
    const totalFrames = Math.max(1, this.currentFrame(), this.largestEndFrame);
    const chunks = this.chunks;
    const spilledFrames = this.spilledFrames;
    this.reset();
    return {
      totalFrames,
      spilledFrames,
      *pieces() {
        for (let from = spilledFrames; from < totalFrames; from += SPILL_STEP_FRAMES)
          yield renderWindow(chunks, from, Math.min(totalFrames, from + SPILL_STEP_FRAMES));
      },
    };
  }

  /** The whole recording as WAV bytes (a timeline without a sink); resets. */
  completeToWavBytes(): Uint8Array {
    if (this.spilledFrames > 0) throw new Error('The recording was spilled; render its remainder instead');
    const rest = this.complete();
    const out = new Uint8Array(44 + rest.totalFrames * BYTES_PER_FRAME);
    out.set(wavHeader(rest.totalFrames * BYTES_PER_FRAME));
    let at = 44;
    for (const piece of rest.pieces()) {
      out.set(piece, at);
      at += piece.length;
    }
    return out;
  }

  reset(): void {
    this.mode = 'microphone';
    this.activeStartedAtMs = 0;
    this.elapsedBeforeCurrentRunMs = 0;
    this.sessionStartedAtEpochMs = 0;
    this.active = false;
    this.paused = false;
    this.chunks = [];
    this.tracks.clear();
    this.largestEndFrame = 0;
    this.longestChunkFrames = 0;
    this.spilledFrames = 0;
    this.sink = undefined;
  }

  private takes(source: RecordingSource): boolean {
    return this.mode === 'microphoneAndSystem' || this.mode === source;
  }

  private elapsedMs(): number {
    if (!this.active) return 0;
    if (this.paused) return this.elapsedBeforeCurrentRunMs;
    return this.elapsedBeforeCurrentRunMs + Math.max(0, this.clock.monotonicMs() - this.activeStartedAtMs);
  }

  private currentFrame(): number {
    return Math.max(0, Math.round((this.elapsedMs() / 1000) * OUTPUT_SAMPLE_RATE));
  }

  private spillFinalFrames(): void {
    if (!this.sink) return;
    const final = this.currentFrame() - FINAL_LAG_FRAMES - this.longestChunkFrames;
    if (final - this.spilledFrames < SPILL_STEP_FRAMES) return;
    const pcm = renderWindow(this.chunks, this.spilledFrames, final, this.scratch);
    this.spilledFrames = final;
    this.chunks = this.chunks.filter((c) => c.startFrame + c.outputFrames > final);
    this.sink(pcm);
  }
}
