// The library page at two sizes in the real program: a data folder of
// BIG files (a tenth with a transcript of ten minutes and a summary)
// against one of SMALL files of the same make. Two figures, each timed in
// the page from its own clock:
//   - start to first card: from the main page's start (a reload: the
//     navigation's start) to the first library card painted;
//   - keystroke to first result: from the key that types the keyword into
//     the search box to the first result card painted (the search's own
//     300 ms wait included).
// Both programs run at once and their rounds alternate, so a drift of the
// machine falls on both.
//   TAVRO_BUILD_DIR=build node bench/library/library.mjs   (needs a display)
//   BIG (default 10000), SMALL (default 100), ROUNDS (default 7)
// Goal: each figure at BIG files at most 1.5x the same at SMALL files.
import { startProgram, waitForPageReady } from '../../tests/e2e/webdriver.mjs';

const big = Number(process.env.BIG ?? 10000);
const small = Number(process.env.SMALL ?? 100);
const rounds = Math.max(3, Number(process.env.ROUNDS ?? 7));
const GOAL = 1.5;
const DB = 'sqlite:tavro.db';
// The keyword, one key: at the start of the transcript and of the summary
// of every file that has them (so in their previews, and the result card
// shows at once), and in no title and no other text of the seeded files.
const KEY = 'q';

// Runs in the page: files first..last, every tenth with a transcript (150
// segments, a segment every 4 s, the stored form) and a summary, both
// opening with the keyword, written through the program's SQL service a few hundred
// rows a statement.
const SEED = `
  const [db, first, last, key] = args;
  const invoke = (cmd, a) => window.__KARVO_INTERNALS__.invoke(cmd, a);
  let state = 20240611;
  const random = () => ((state = (state * 1103515245 + 12345) >>> 0) / 4294967296);
  const syllables = ['ka', 'to', 'mi', 're', 'su', 'no', 'va', 'li', 'de', 'po', 'en', 'ar', 'is', 'ol', 'un', 'te', 'ga', 'fi'];
  const word = () => Array.from({ length: 1 + Math.floor(random() * 3) }, () => syllables[Math.floor(random() * syllables.length)]).join('');
  const sentence = (n) => Array.from({ length: n }, word).join(' ');
  const exec = (query, values) => invoke('plugin:sql|execute', { db, query, values });
  // Rows a statement at a time: up to \`per\` rows of equal width.
  const insert = async (head, rows, per) => {
    const width = rows[0]?.length ?? 0;
    for (let i = 0; i < rows.length; i += per) {
      const part = rows.slice(i, i + per);
      const marks = part.map((_, r) => '(' + Array.from({ length: width }, (_, c) => '$' + (r * width + c + 1)).join(', ') + ')');
      await exec(head + ' VALUES ' + marks.join(', '), part.flat());
    }
  };
  await invoke('plugin:sql|load', { db });
  const files = [];
  const transcripts = [];
  const summaries = [];
  for (let n = first; n <= last; n++) {
    files.push(['Meeting ' + n + ' ' + sentence(2), 'audio/' + n + '.wav', 19200000, 600, 1700000000000 + n * 1000, 1700000000000 + n * 1000]);
    if (n % 10 !== 0) continue;
    const segments = Array.from({ length: 150 }, (_, i) => ({
      id: 'segment-' + (i + 1), start: i * 4, end: i * 4 + 3.9,
      text: (i === 0 ? key + 'uorum ' : '') + sentence(8 + Math.floor(random() * 8)),
      speaker: i % 3, speakerName: 'Speaker ' + ((i % 3) + 1),
    }));
    const all = segments.map((s) => s.text).join(' ');
    const summary = '# ' + key + 'uorum ' + sentence(3) + '\\n\\n' + Array.from({ length: 8 }, () => '- ' + sentence(10)).join('\\n');
    transcripts.push([n, 'tr-' + n, JSON.stringify(segments), all.slice(0, 120), all.length]);
    summaries.push([n, 'sum-' + n, summary, summary.slice(0, 120), summary.length]);
  }
  // The ids follow the guide sample's (the library gives them).
  const [{ top }] = await invoke('plugin:sql|select', { db, query: 'SELECT coalesce(max(id), 0) AS top FROM files', values: [] });
  await insert('INSERT INTO files (title, url, size, duration, createTime, updateTime)', files, 400);
  const idOf = (n) => top + n - first + 1;
  await insert(
    'INSERT INTO transcription_results (fileId, taskId, segmentsJson, preview, charCount, mode, language, model, speakerAliasesJson, segmentCount, resultVersion, generatedAt, updatedAt)',
    transcripts.map(([n, ...rest]) => [idOf(n), ...rest, 'local', 'en', 'm', '{}', 150, 1, 1, 1]),
    50,
  );
  await insert(
    'INSERT INTO summary_results (fileId, taskId, summaryText, preview, charCount, templateId, mode, promptTitle, promptSource, generatedAt, updatedAt)',
    summaries.map(([n, ...rest]) => [idOf(n), ...rest, 1, 'cloud', 'Meeting minutes', 'default', 1, 1]),
    200,
  );
  return (await invoke('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM files', values: [] }))[0].n;
`;

// Runs in the page right after a reload: the first library card painted,
// in ms from the navigation's start; { missed } when the card was there
// before the script (the figure is then unknown).
const FIRST_CARD = `
  const card = () => document.querySelector('[data-testid="file-card"]');
  if (card()) return { missed: true };
  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  await new Promise((resolve) => {
    const watch = new MutationObserver(() => card() && (watch.disconnect(), resolve()));
    watch.observe(document.documentElement, { childList: true, subtree: true });
  });
  await painted();
  return { ms: performance.now() };
`;

// Runs in the page before the key: the key's time and the first result
// card painted after it land in window.__benchSearch.
const ARM_SEARCH = `
  const box = document.querySelector('input[data-testid="search-box"]');
  box.focus();
  const out = (window.__benchSearch = {});
  box.addEventListener('keydown', () => {
    out.keyAt = performance.now();
    const found = () => document.querySelector('[data-testid="search-card"]');
    const watch = new MutationObserver(() => {
      if (!found()) return;
      watch.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        out.ms = performance.now() - out.keyAt;
        out.results = document.querySelectorAll('[data-testid="search-card"]').length;
      }, 0));
    });
    watch.observe(document.querySelector('[data-testid="library-list"]'), { childList: true, subtree: true });
  }, { once: true, capture: true });
  return !!box;
`;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function library(count) {
  const program = await startProgram();
  const { session } = program;
  await waitForPageReady(session);
  await session.timeouts({ script: 600_000 });
  const started = Date.now();
  let total = 0;
  for (let first = 1; first <= count; first += 2000) total = await session.executeAsync(SEED, [DB, first, Math.min(count, first + 1999), KEY]);
  console.log(`library of ${count} files (${total} with the guide sample), seeded in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  return { count, program, session, start: [], search: [], missed: 0, results: 0 };
}

async function startToFirstCard(lib) {
  for (;;) {
    await lib.session.cmd('POST', '/refresh', {});
    const r = await lib.session.executeAsync(FIRST_CARD);
    if (!r.missed) return lib.start.push(r.ms);
    lib.missed++;
    if (lib.missed > 20) throw new Error('the first card was always there before the script');
  }
}

async function keystrokeToFirstResult(lib) {
  const { session } = lib;
  // The list back to its ordinary cards, the search settled.
  await session.waitFor(`return document.querySelectorAll('[data-testid="file-card"]').length > 0 && !document.querySelector('[data-testid="search-card"]')`, { timeoutMs: 60_000 });
  await sleep(500);
  await session.execute(ARM_SEARCH);
  await session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY }, { type: 'keyUp', value: KEY }] }]);
  const r = await session.waitFor(`return window.__benchSearch.ms !== undefined && window.__benchSearch`, { timeoutMs: 60_000 });
  lib.search.push(r.ms);
  lib.results = r.results;
  // Clear the box: Backspace.
  await session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE003' }, { type: 'keyUp', value: '\uE003' }] }]);
}

const libs = [];
try {
  libs.push(await library(small), await library(big));
  // A first round of each, not counted: caches and compiled code warm.
  for (const lib of libs) {
    await startToFirstCard(lib);
    await keystrokeToFirstResult(lib);
    lib.start.length = 0;
    lib.search.length = 0;
  }
  for (let r = 0; r < rounds; r++)
    for (const lib of r % 2 ? [...libs].reverse() : libs) {
      await startToFirstCard(lib);
      await keystrokeToFirstResult(lib);
    }
  const [s, b] = libs;
  const line = (label, pick, note = '') => {
    const ratio = median(pick(b)) / median(pick(s));
    console.log(`${label}: ${median(pick(s)).toFixed(0)} ms at ${s.count} files, ${median(pick(b)).toFixed(0)} ms at ${b.count} files${note}`);
    console.log(`  ratio ${b.count}/${s.count} ${ratio.toFixed(2)}; goal: at most ${GOAL}, ${ratio <= GOAL ? 'met' : 'NOT met'}`);
  };
  console.log(`${rounds} alternating rounds (median)`);
  line('start to first card', (l) => l.start, libs.some((l) => l.missed) ? ` (${libs.map((l) => l.missed).join('/')} reloads too quick to time, repeated)` : '');
  line('keystroke to first result card', (l) => l.search, ` (${s.results} and ${b.results} result cards)`);
} finally {
  for (const lib of libs) await lib.program.stop();
}
