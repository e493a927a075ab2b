// The peer of the benches of bench/app: a bare WebKitGTK window
// (startup_peer.c, built into build/bench-programs) that loads the same
// built front end as the program over a copy of a home's web view data, and
// answers the page's commands from a table of the program's own answers.
import { cpSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { appDataDir, buildDir, invokeCommand, startProgram, waitForPageReady } from '../../tests/e2e/webdriver.mjs';

const dist = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'dist');
export const peerPath = join(buildDir, 'bench-programs', 'startup_peer');
// library-view's LIBRARY_PAINTED_MARK.
export const PAINTED_MARK = 'tavro:library-painted';

// A copy of the seed home for one start: its data and configuration, new
// cache and runtime folders.
export function copyHome(seed, work) {
  const home = mkdtempSync(join(work, 'home-'));
  for (const d of ['data', 'config']) cpSync(join(seed, d), join(home, d), { recursive: true });
  for (const d of ['cache', 'runtime']) mkdirSync(join(home, d), { mode: 0o700 });
  return home;
}

// The peer's arguments over a copy of the seed's web view data.
export const peerArgs = (home, replies) => ['--dist', dist, '--webview', join(appDataDir(home), 'webview'), ...(replies ? ['--replies', replies] : [])];

// Records the table in `work`: the peer's messages answered by the
// running program, each on a copy of the seed home, until the library is
// painted and a few seconds after.
export async function recordReplies(seed, work) {
  const programHome = copyHome(seed, work);
  const program = await startProgram({ home: programHome });
  await waitForPageReady(program.session);
  const socketPath = join(work, 'peer-proxy.sock');
  const lines = [];
  const server = createServer((socket) => {
    let pending = '';
    socket.on('data', (chunk) => {
      pending += chunk;
      for (let end; (end = pending.indexOf('\n')) >= 0; ) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        const tab = line.indexOf('\t');
        const id = line.slice(0, tab);
        const message = line.slice(tab + 1);
        const { c, a, b } = JSON.parse(message);
        const answered = b !== undefined ? Promise.resolve({ error: 'byte arguments are not recorded' }) : invokeCommand(program.session, c, a);
        answered.then((r) => {
          const answer = 'error' in r ? 'e' + JSON.stringify(r.error ?? null) : 'v' + JSON.stringify(r.value ?? null);
          lines.push(`${message}\t${answer}`);
          socket.write(`${id}\t${answer}\n`);
        });
      }
    });
  });
  await new Promise((r) => server.listen(socketPath, r));
  const peerHome = copyHome(seed, work);
  const peer = await startProgram({ home: peerHome, program: peerPath, extraArgs: peerArgs(peerHome), extraEnv: { TAVRO_PEER_PROXY: socketPath } });
  try {
    await peer.session.waitFor(`return performance.getEntriesByName(arguments[0]).length > 0`, { args: [PAINTED_MARK], timeoutMs: 120000 });
    // What the page asks for after the library shows, as well.
    await new Promise((r) => setTimeout(r, 3000));
  } finally {
    await peer.stop();
    await program.stop();
    server.close();
  }
  const table = join(work, 'replies.tsv');
  writeFileSync(table, lines.join('\n') + '\n');
  return { table, count: lines.length };
}
