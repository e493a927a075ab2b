// The recorder's own path for a long two-source session, outside the page:
// 48 kHz stereo buffers of both sources appended to the timeline in step
// with a clock, the final frames spilled to a part file as they become
// final, then the rest rendered and the file completed. The inputs are
// 16-bit WAV files read a second at a time.
import { closeSync, openSync, readSync } from 'node:fs';
import { RecordingSpill } from '../../web/src/recorder/spill/recording-spill';
import { nodeRecordingFiles } from '../../web/src/recorder/testing/node-recording-files';
import { RecordingTimeline, type TimelineClock } from '../../web/src/recorder/timeline/recording-timeline';

const RATE = 48_000;
const BUFFER_FRAMES = 480;
const SECOND_BYTES = RATE * 4;

export interface PipelineRun {
  seconds: number;
  outputPath: string;
  outputBytes: number;
  chunkBytes: number;
  maxRetainedBytes: number;
}

const retained = () => {
  const m = process.memoryUsage();
  return m.heapUsed + m.arrayBuffers;
};

// A collection, then a moment for the backing stores of the freed typed
// arrays (released off the main thread), then another.
async function collect(): Promise<void> {
  const gc = (globalThis as { gc?: () => void }).gc;
  if (!gc) return;
  gc();
  await new Promise((r) => setTimeout(r, 50));
  gc();
}

export async function runPipeline(input: { micPath: string; sysPath: string; outDir: string; seconds: number }): Promise<PipelineRun> {
  let mono = 0;
  const clock: TimelineClock = { monotonicMs: () => mono, epochMs: () => 1_700_000_000_000 + mono };
  const files = nodeRecordingFiles(input.outDir);
  const timeline = new RecordingTimeline(clock);
  const spill = await RecordingSpill.open(files, 'bench');
  await collect();
  const baseline = retained();
  let maxRetained = 0;
  timeline.start('microphoneAndSystem', (pcm) => spill.append(pcm));
  const fds = [openSync(input.micPath, 'r'), openSync(input.sysPath, 'r')];
  const blocks = [new Uint8Array(SECOND_BYTES), new Uint8Array(SECOND_BYTES)];
  let chunkBytes = 0;
  // Only the recorder's own work is timed: appending (which mixes, encodes
  // and queues the final frames), the writes, and the completion; reading
  // the inputs and making the capture buffers of them is not.
  let recorderMs = 0;
  for (let second = 0; second < input.seconds; second++) {
    const views = fds.map((fd, i) => {
      readSync(fd, blocks[i]!, 0, SECOND_BYTES, 44 + second * SECOND_BYTES);
      return new Int16Array(blocks[i]!.buffer);
    });
    for (let b = 0; b < RATE / BUFFER_FRAMES; b++) {
      mono += (BUFFER_FRAMES / RATE) * 1000;
      for (let s = 0; s < 2; s++) {
        const from = b * BUFFER_FRAMES * 2;
        const samples = new Float32Array(BUFFER_FRAMES * 2);
        const pcm = views[s]!;
        for (let i = 0; i < samples.length; i++) samples[i] = pcm[from + i]! / 32768;
        chunkBytes += samples.byteLength;
        const t0 = performance.now();
        timeline.append(s === 0 ? 'microphone' : 'system', { samples: samples as unknown as number[], sample_rate: RATE, channels: 2 });
        recorderMs += performance.now() - t0;
      }
    }
    // The page's event loop between capture events: the spill writes run.
    const t0 = performance.now();
    await spill.flushed();
    recorderMs += performance.now() - t0;
    if (second % 60 === 59) {
      await collect();
      maxRetained = Math.max(maxRetained, retained() - baseline);
    }
  }
  const t0 = performance.now();
  const saved = await spill.finish(timeline.complete());
  recorderMs += performance.now() - t0;
  const seconds = recorderMs / 1000;
  for (const fd of fds) closeSync(fd);
  return { seconds, outputPath: `${input.outDir}/${saved.relativePath}`, outputBytes: saved.size, chunkBytes, maxRetainedBytes: maxRetained };
}
