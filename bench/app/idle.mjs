// Idle CPU of the program: the main window open on a returning user's
// library of a few recordings (RECORDINGS beside the sample), the meeting
// monitor on (watching Zoom, which the desktop lists as installed),
// nothing else asked of it. After start-up has settled (SETTLE seconds),
// the CPU time (user and system) of every process of the program over
// IDLE seconds of idle, as a share of one core; beside it each
// process's share and the threads that woke most (their context switches),
// which name a timer or a polling loop when the goal is missed. The same
// is read of the peer of the start-up bench (peer.mjs): a bare WebKitGTK
// window on the same page and the same library, its commands answered from
// a table, which is what the page and WebKit cost at idle by themselves.
//   TAVRO_BUILD_DIR=build node bench/app/idle.mjs   (needs a display and a sound server)
//   IDLE (seconds, default 60), SETTLE (default 20), RECORDINGS (default 5)
// Goal: at most 1 % of one core.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, programPath, seedGuideFinished, startProgram, waitForPageReady } from '../../tests/e2e/webdriver.mjs';
import { addRecordings } from './library-seed.mjs';
import { copyHome, PAINTED_MARK, peerArgs, peerPath, recordReplies } from './peer.mjs';
import { programFacts, roleOf } from './processes.mjs';

const seconds = Number(process.env.IDLE ?? 60);
const settle = Number(process.env.SETTLE ?? 20);
const recordings = Number(process.env.RECORDINGS ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every thread of the program's processes: "pid/tid" → its name and its
// context switches so far.
function threadSwitches(pids) {
  const threads = new Map();
  for (const pid of pids) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const name = /Name:\s+(.*)/.exec(status)[1];
        const switches = Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]) + Number(/nonvoluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]);
        threads.set(`${pid}/${tid}`, { pid, name, switches });
      } catch {}
    }
  }
  return threads;
}

const work = mkdtempSync(join(tmpdir(), 'tavro-idle-bench-'));
const monitorStarted = `return window.__tavroAutomation.ports.meetingMonitor.nativeStatus()?.status === 'started'`;

// The returning user's home: the guide done, the recordings, the reminder
// on for Zoom as the settings page stores it (read at the page's start).
async function makeSeed() {
  const home = makeHome();
  const program = await startProgram({
    home,
    seed: (dataDir) => {
      const apps = join(dataDir, '..', 'applications');
      mkdirSync(apps, { recursive: true });
      writeFileSync(join(apps, 'zoom.desktop'), '[Desktop Entry]\nType=Application\nName=Zoom\nExec=zoom %U\n');
    },
  });
  try {
    const { session } = program;
    await waitForPageReady(session);
    await session.execute(`localStorage.setItem('tavro.meeting-monitor.settings.v1', JSON.stringify({ enabled: true, selectedApplicationIds: ['zoom'] }))`);
    await seedGuideFinished(session);
    await addRecordings(session, recordings);
    await session.waitFor(monitorStarted, { timeoutMs: 30000 });
  } finally {
    await program.stop();
  }
  return home;
}

// One idle reading of a program started on a copy of the seed: its total
// share of one core, each process's, and the threads that woke most.
async function idleReading(seed, binary, args, ready) {
  const home = copyHome(seed, work);
  const program = await startProgram({ home, program: binary, extraArgs: args(home) });
  try {
    const { session } = program;
    await session.waitFor(`return performance.getEntriesByName(arguments[0]).length > 0`, { args: [PAINTED_MARK], timeoutMs: 60000 });
    if (ready) await session.waitFor(ready, { timeoutMs: 30000 });
    await sleep(settle * 1000);

    const root = program.pid();
    const before = new Map(programFacts(root).map((f) => [f.pid, f]));
    const switchesBefore = threadSwitches([...before.keys()]);
    const t0 = process.hrtime.bigint();
    await sleep(seconds * 1000);
    const after = programFacts(root);
    const wall = Number(process.hrtime.bigint() - t0) / 1e9;
    const switchesAfter = threadSwitches(after.map((f) => f.pid));

    let total = 0;
    const processes = after.map((f) => {
      const used = f.cpuSeconds - (before.get(f.pid)?.cpuSeconds ?? 0);
      total += used;
      return { role: roleOf(f, root), pid: f.pid, share: used / wall };
    });
    const woke = [...switchesAfter]
      .map(([key, t]) => ({ ...t, perSecond: (t.switches - (switchesBefore.get(key)?.switches ?? 0)) / wall }))
      .filter((t) => t.perSecond > 0)
      .sort((a, b) => b.perSecond - a.perSecond)
      .slice(0, 8)
      .map((t) => ({ ...t, role: roleOf({ pid: t.pid, name: after.find((f) => f.pid === t.pid)?.name ?? '' }, root) }));
    return { wall, share: total / wall, processes, woke };
  } finally {
    await program.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const percent = (share) => `${(share * 100).toFixed(2)} %`;
function report(name, r) {
  console.log(`  ${name}: ${percent(r.share)} of one core over ${r.wall.toFixed(0)} s`);
  for (const p of r.processes) console.log(`    ${p.role.padEnd(8)} pid ${p.pid}: ${percent(p.share)}`);
  console.log(`    the threads that woke most (context switches per second):`);
  for (const t of r.woke) console.log(`      ${t.role.padEnd(8)} ${t.name.padEnd(16)} ${t.perSecond.toFixed(1)}`);
}

let seed;
try {
  seed = await makeSeed();
  const { table } = await recordReplies(seed, work);
  const program = await idleReading(seed, programPath, () => [], monitorStarted);
  const peer = await idleReading(seed, peerPath, (home) => peerArgs(home, table));
  console.log(`idle CPU, every process, the main window open on ${recordings + 1} files, ${settle} s after the library was painted:`);
  report('program (the meeting monitor on)', program);
  report('peer (a bare WebKitGTK window on the same page)', peer);
  console.log(`  program ${percent(program.share)}, peer ${percent(peer.share)}: program/peer ${(program.share / peer.share).toFixed(2)}`);
  console.log('  goal: the program at most 1 % of one core');
} finally {
  rmSync(work, { recursive: true, force: true });
  if (seed) rmSync(seed, { recursive: true, force: true });
}
