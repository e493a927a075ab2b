// Start-up to the library painted: the real program against its peer, a
// bare WebKitGTK window (startup_peer.c, built into build/bench-programs)
// that loads the same built front end from the same origin over a copy of
// the same web view data, and answers every command at once from a table
// of the program's own answers. Both start on a copy of one returning
// user's data folder (the guide done, a library of FILES files), in the
// same X server under WebKitWebDriver, RUNS times each, interleaved (the
// order turns every round).
//
// "Painted" is the page's own mark (library-view's LIBRARY_PAINTED_MARK):
// the frame holding the library's first hydrated list has been handed on.
// Start is the moment the program's process is made: a small shell in
// front of each binary writes the clock and then runs it in its place.
// Both moments are on the wall clock (the page's timeOrigin plus the mark).
//
// The table: the peer starts once in a recording mode in which each of its
// messages goes through this script to the running program (on a copy of
// the same data folder), and each answer back; the timed runs of the peer
// then answer from it. A message whose text is not in the table (one that
// carries a time, say) gets the last answer of its command.
//   TAVRO_BUILD_DIR=build node bench/app/startup.mjs   (needs a display)
//   RUNS (default 12, least 5), FILES (default 40)
// Goal: program/peer at most 1.1 at the median.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, programPath, seedGuideFinished, startProgram, waitForPageReady } from '../../tests/e2e/webdriver.mjs';
import { addRecordings } from './library-seed.mjs';
import { copyHome, PAINTED_MARK as MARK, peerArgs, peerPath, recordReplies } from './peer.mjs';
import { at, median } from './processes.mjs';

const runs = Math.max(5, Number(process.env.RUNS ?? 12));
const files = Number(process.env.FILES ?? 40);

const work = mkdtempSync(join(tmpdir(), 'tavro-startup-bench-'));
const stampFile = join(work, 'start-stamp');
// Writes the wall clock (ns) and becomes the binary.
const starter = join(work, 'start.sh');
writeFileSync(starter, '#!/bin/sh\ndate +%s%N > "$TAVRO_START_STAMP"\nexec "$TAVRO_START_BINARY" "$@"\n', { mode: 0o755 });

// The page's moments on the wall clock (ms): its start and the mark.
const MOMENTS = `
  const mark = performance.getEntriesByName(arguments[0])[0];
  return mark ? { origin: performance.timeOrigin, painted: performance.timeOrigin + mark.startTime } : null;`;

// A returning user's home: the first start's sample, the guide done and
// `files` more recordings in the library.
async function makeSeed() {
  const home = makeHome();
  const program = await startProgram({ home });
  try {
    await waitForPageReady(program.session);
    await seedGuideFinished(program.session);
    await addRecordings(program.session, files);
  } finally {
    await program.stop();
  }
  return home;
}

// One timed start: its moments, ms after the process was made.
async function timedStart(seed, binary, args) {
  const home = copyHome(seed, work);
  const started = await startProgram({
    home,
    program: starter,
    extraArgs: args(home),
    extraEnv: { TAVRO_START_STAMP: stampFile, TAVRO_START_BINARY: binary },
  });
  try {
    await started.session.timeouts({ script: 120000 });
    const moments = await started.session.waitFor(MOMENTS, { args: [MARK], timeoutMs: 120000 });
    const made = Number(BigInt(readFileSync(stampFile, 'utf8').trim()) / 1000n) / 1000;
    const misses = (started.driverLog().match(/not in the table/g) ?? []).length;
    return { toPage: moments.origin - made, painted: moments.painted - made, misses };
  } finally {
    await started.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

let seed;
try {
  seed = await makeSeed();
  const { table, count } = await recordReplies(seed, work);
  const contestants = [
    ['program', (s) => timedStart(s, programPath, () => [])],
    ['peer', (s) => timedStart(s, peerPath, (home) => peerArgs(home, table))],
  ];
  // One start of each first, untimed: the system's caches warmed for both.
  for (const [, start] of contestants) await start(seed);
  const results = { program: [], peer: [] };
  for (let round = 0; round < runs; round++) {
    for (let i = 0; i < contestants.length; i++) {
      const [name, start] = contestants[(round + i) % contestants.length];
      results[name].push(await start(seed));
    }
  }
  const ms = (x) => `${x.toFixed(0)} ms`;
  const line = (name) => {
    const r = results[name];
    const painted = r.map((x) => x.painted);
    return `  ${name.padEnd(8)} painted ${ms(median(painted))} (middle half ${ms(at(painted, 0.25))}–${ms(at(painted, 0.75))}); ` +
      `its page began ${ms(median(r.map((x) => x.toPage)))} after the process`;
  };
  console.log(`start-up to the library painted, ${runs} interleaved runs each, a library of ${files + 1} files ` +
    `(median from the process made; the peer's table ${count} answers):`);
  console.log(line('program'));
  console.log(line('peer'));
  const ratios = results.program.map((p, i) => p.painted / results.peer[i].painted);
  const misses = median(results.peer.map((x) => x.misses));
  console.log(`  program/peer ${(median(results.program.map((x) => x.painted)) / median(results.peer.map((x) => x.painted))).toFixed(2)} ` +
    `at the median; per round ${median(ratios).toFixed(2)} (middle half ${at(ratios, 0.25).toFixed(2)}–${at(ratios, 0.75).toFixed(2)}); ` +
    `the peer's messages not in its table, median per run: ${misses}`);
  console.log('  goal: program/peer at most 1.1 at the median');
} finally {
  rmSync(work, { recursive: true, force: true });
  if (seed) rmSync(seed, { recursive: true, force: true });
}
