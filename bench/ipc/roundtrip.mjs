// Round trip of a no-op command from a page: the real program against its
// floor, a bare WebKitGTK program whose handler answers at once
// (ipc_floor.c, built into build/bench-programs). Both run in the same X
// server; their batches alternate (the order swaps every pair), so a drift
// of the machine falls on both.
//
// Each batch is CALLS sequential calls. The page's own clock is coarse
// (1 ms steps in this engine), so each call is stamped with the native
// monotonic clock on its arrival (the real program's karvo_automation_clock):
// with calls strictly one after another, the time between two arrivals is
// one full round trip (reply to the page, promise settled, next call sent
// and received).
//   TAVRO_BUILD_DIR=build node bench/ipc/roundtrip.mjs   (needs a display)
//   PAIRS (default and least 20), CALLS (default 2000); BASELINE=<another
//   build's bin/tavro-desktop> measures that one too, in the same rounds, so
//   that a change shows its before and after in one run.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { buildDir, startProgram } from '../../tests/e2e/webdriver.mjs';

const pairs = Math.max(20, Number(process.env.PAIRS ?? 20));
const calls = Number(process.env.CALLS ?? 2000);
const warmUp = 500;

// The floor, driven over its stdin; next() gives its next stdout line.
function startFloor() {
  const child = spawn(join(buildDir, 'bench-programs', 'ipc_floor'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error('the floor program ended');
    return value;
  };
  const batch = async (n) => {
    child.stdin.write(`run ${n + 1}\n`);
    const line = await next();
    if (!line.startsWith('rtt ')) throw new Error(`the floor answered: ${line}`);
    return line.slice(4).split(' ').map((us) => Number(us) / 1000);
  };
  const stop = () => {
    child.stdin.end('quit\n');
    return new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  };
  return { next, batch, stop };
}

function startProject(program) {
  const batch = async (n) => {
    const stamps = await program.session.executeAsync(
      `const invoke = window.__KARVO_INTERNALS__.invoke;
       const n = args[0];
       const t = new Array(n);
       for (let i = 0; i < n; i++) t[i] = await invoke('karvo_automation_clock', {});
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

const floor = startFloor();
const programs = [['project', await startProgram()]];
if (process.env.BASELINE) programs.push(['baseline', await startProgram({ program: process.env.BASELINE })]);
try {
  if ((await floor.next()) !== 'ready') throw new Error('the floor did not load its page');
  const contestants = [['floor', floor]];
  for (const [name, program] of programs) {
    const s = program.session;
    await s.timeouts({ script: 600000 });
    await s.waitFor(`return !!window.__KARVO_INTERNALS__ && document.readyState === 'complete'`);
    contestants.push([name, startProject(program)]);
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
      `${(r.median / f.median).toFixed(2)} at the median (pairs from ${pairRatios[0].toFixed(2)} to ` +
      `${pairRatios[pairRatios.length - 1].toFixed(2)}), ${(r.p99 / f.p99).toFixed(2)} at p99`);
  }
  console.log('  goal: project/floor at most 1.1 at the median');
} finally {
  await floor.stop();
  for (const [, program] of programs) await program.stop();
}
