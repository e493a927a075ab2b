// Round trip of a no-op command from a page: the real program against its
// floor, a bare WebKitGTK program whose handler answers at once
// (ipc_floor.c, built into build/bench-programs). Both run in the same X
// server under WebKitWebDriver and run the same loop of calls in their
// pages; their batches alternate (the order turns every round), so a drift
// of the machine falls on both.
//
// Each batch is CALLS sequential calls. The page's own clock is coarse
// (1 ms steps in this engine), so each call answers with the native
// monotonic clock (the real program's karvo_automation_clock): with calls
// strictly one after another, the time between two answers is one full
// round trip (reply to the page, promise settled, next call sent and
// received).
//   TAVRO_BUILD_DIR=build node bench/ipc/roundtrip.mjs   (needs a display)
// Under `taskset -c N` every program it starts runs on that one CPU
// (scripts/bench.sh runs it so, and again without).
//   PAIRS (default 60, least 20), CALLS (default 500); BASELINE=<another
//   build's bin/tavro-desktop> measures that one too, in the same rounds, so
//   that a change shows its before and after in one run.
import { join } from 'node:path';
import { buildDir, startProgram } from '../../tests/e2e/webdriver.mjs';

// Many short rounds rather than a few long ones: the load of a shared
// machine changes within seconds, and each round's ratio sees one load.
const pairs = Math.max(20, Number(process.env.PAIRS ?? 60));
const calls = Number(process.env.CALLS ?? 500);
const warmUp = 500;

// One batch of n round trips in a program's page: `call` is the page's
// expression for one call, whose answer is the native clock in microseconds.
function contestant(program, call) {
  const batch = async (n) => {
    const stamps = await program.session.executeAsync(
      `const n = args[0];
       const t = new Array(n);
       for (let i = 0; i < n; i++) t[i] = await ${call};
       return t;`,
      [n + 1],
    );
    const rtt = [];
    for (let i = 1; i < stamps.length; i++) rtt.push((stamps[i] - stamps[i - 1]) / 1000);
    return rtt;
  };
  return { batch };
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const at = (s, q) => s[Math.min(s.length - 1, Math.floor(s.length * q))];
const median = (xs) => at(sorted(xs), 0.5);

const floor = await startProgram({ program: join(buildDir, 'bench-programs', 'ipc_floor') });
const programs = [['project', await startProgram()]];
if (process.env.BASELINE) programs.push(['baseline', await startProgram({ program: process.env.BASELINE })]);
try {
  await floor.session.timeouts({ script: 600000 });
  await floor.session.waitFor(`return !!window.floor && document.readyState === 'complete'`);
  const contestants = [['floor', contestant(floor, 'floor.handler.postMessage(floor.message)')]];
  for (const [name, program] of programs) {
    const s = program.session;
    await s.timeouts({ script: 600000 });
    await s.waitFor(`return !!window.__KARVO_INTERNALS__ && document.readyState === 'complete'`);
    contestants.push([name, contestant(program, `window.__KARVO_INTERNALS__.invoke('karvo_automation_clock', {})`)]);
  }
  for (const [, c] of contestants) await c.batch(warmUp);

  // Each round runs every contestant once, the order turned by one each round.
  const runs = Object.fromEntries(contestants.map(([name]) => [name, []]));
  for (let p = 0; p < pairs; p++) {
    for (let i = 0; i < contestants.length; i++) {
      const [name, c] = contestants[(p + i) % contestants.length];
      runs[name].push(await c.batch(calls));
    }
  }
  const summary = (name) => {
    const medians = runs[name].map(median);
    const all = sorted(runs[name].flat());
    return { medians, median: median(medians), p99: at(all, 0.99) };
  };
  const ms = (x) => `${x.toFixed(3)} ms`;
  const f = summary('floor');
  console.log(`no-op command round trip, ${pairs} interleaved rounds of ${calls} calls ` +
    `(median of the batches' medians; p99 over all calls):`);
  console.log(`  floor     median ${ms(f.median)}, p99 ${ms(f.p99)}`);
  for (const [name] of programs) {
    const r = summary(name);
    const pairRatios = sorted(r.medians.map((m, i) => m / f.medians[i]));
    console.log(`  ${name.padEnd(9)} median ${ms(r.median)}, p99 ${ms(r.p99)}; ${name}/floor ` +
      `${(r.median / f.median).toFixed(2)} at the median, ${(r.p99 / f.p99).toFixed(2)} at p99; ` +
      `per round ${median(pairRatios).toFixed(2)} (middle half ${at(pairRatios, 0.25).toFixed(2)}` +
      `–${at(pairRatios, 0.75).toFixed(2)})`);
  }
  console.log('  goal: project/floor at most 1.1 at the median');
} finally {
  await floor.stop();
  for (const [, program] of programs) await program.stop();
}
