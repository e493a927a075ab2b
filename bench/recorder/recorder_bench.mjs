#!/usr/bin/env node
// The recorder's mix of a 60-minute two-source session against `sox -m` on
// the same two 16-bit WAV inputs, in one run: appending both sources'
// buffers, spilling the final frames and rendering the rest must take no
// longer than sox's mix (ratio sox / ours at least 1), and the memory the
// page keeps must grow by less than 1 % of the bytes of the buffers given.
// Run with node --expose-gc; TAVRO_BENCH_MINUTES shortens it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', '..', 'web');
const esbuild = createRequire(join(web, 'package.json'))('esbuild');
const minutes = Number(process.env.TAVRO_BENCH_MINUTES ?? 60);
const seconds = minutes * 60;
const work = mkdtempSync(join(tmpdir(), 'tavro-recorder-bench-'));

try {
  const bundle = join(work, 'pipeline.mjs');
  esbuild.buildSync({ entryPoints: [join(here, 'pipeline.ts')], bundle: true, platform: 'node', format: 'esm', outfile: bundle, logLevel: 'error' });
  const mic = join(work, 'mic.wav');
  const sys = join(work, 'sys.wav');
  // A speaking-level tone on the microphone, noise and a tone from the system.
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', mic, 'synth', String(seconds), 'sine', '440', 'vol', '0.4']);
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', sys, 'synth', String(seconds), 'pinknoise', 'sine', '330', 'vol', '0.3']);

  const soxOut = join(work, 'sox.wav');
  const soxStart = process.hrtime.bigint();
  execFileSync('sox', ['-m', mic, sys, soxOut]);
  const soxSeconds = Number(process.hrtime.bigint() - soxStart) / 1e9;

  const { runPipeline } = await import(bundle);
  const out = join(work, 'ours');
  const run = await runPipeline({ micPath: mic, sysPath: sys, outDir: out, seconds });

  const ratio = soxSeconds / run.seconds;
  const growthShare = run.maxRetainedBytes / run.chunkBytes;
  const mb = (b) => (b / 1e6).toFixed(1);
  console.log(`recorder mix of ${minutes} min, two 48 kHz stereo sources:`);
  console.log(`  ours (append, spill, render): ${run.seconds.toFixed(2)} s, ${mb(run.outputBytes)} MB written`);
  console.log(`  sox -m on the same inputs:    ${soxSeconds.toFixed(2)} s, ${mb(statSync(soxOut).size)} MB written`);
  console.log(`  ratio sox / ours: ${ratio.toFixed(2)} (goal >= 1)`);
  console.log(`  memory kept: at most ${mb(run.maxRetainedBytes)} MB of ${mb(run.chunkBytes)} MB of buffers = ${(growthShare * 100).toFixed(3)} % (goal < 1 %)`);
  const ok = ratio >= 1 && growthShare < 0.01;
  console.log(ok ? 'recorder bench: goals met' : 'recorder bench: GOAL MISSED');
  process.exitCode = ok ? 0 : 1;
} finally {
  rmSync(work, { recursive: true, force: true });
}
