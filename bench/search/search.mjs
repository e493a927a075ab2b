// The library search's three id queries (titles, transcripts, summaries,
// run at once as the search hook runs them) in the real program, against
// a bare LIKE scan of the same columns through the same SQL service, also
// three at once. The library: FILES files, each with a one-hour transcript
// (a segment every 4 s, the stored segment form) and a summary; a keyword
// is in a twentieth of them. Both contestants run in the main window's
// page under WebKitWebDriver; their runs alternate, so a drift of the
// machine falls on both.
//   TAVRO_BUILD_DIR=build node bench/search/search.mjs   (needs a display)
//   FILES (default 1000), ROUNDS (default 15)
// Goal: for an ASCII keyword, the queries at most 2x the bare scan. A
// keyword with a cased letter outside ASCII reads every row (SQLite's LIKE
// folds ASCII only), so its figure is noted beside it, and so is that of
// a Chinese keyword, which has no case and keeps the LIKE narrowing.
import { startProgram, waitForPageReady } from '../../tests/e2e/webdriver.mjs';

const files = Number(process.env.FILES ?? 1000);
const rounds = Math.max(5, Number(process.env.ROUNDS ?? 15));
const DB = 'sqlite:tavro.db';

// Runs in the page: makes and stores files first..last of the library,
// each from its own fixed seed (a call stays well below the driver's
// minute). Pseudo-words never contain a keyword; each keyword goes into
// every twentieth file (offset per keyword), once in the transcript and
// once in the summary.
const SEED_FILES = `
  const [db, first, last, keywords] = args;
  const invoke = (cmd, a) => window.__KARVO_INTERNALS__.invoke(cmd, a);
  let state = 20240611;
  const random = () => ((state = (state * 1103515245 + 12345) >>> 0) / 4294967296);
  const syllables = ['ka', 'to', 'mi', 're', 'su', 'no', 'va', 'li', 'de', 'po', 'en', 'ar', 'is', 'ol', 'un', 'te', 'ga', 'fi'];
  const vocabulary = [];
  while (vocabulary.length < 3000) {
    let w = '';
    for (let n = 1 + Math.floor(random() * 3); n >= 0; n--) w += syllables[Math.floor(random() * syllables.length)];
    if (!keywords.some((k) => w.includes(k.toLowerCase()))) vocabulary.push(w);
  }
  const sentence = (n) => Array.from({ length: n }, () => vocabulary[Math.floor(random() * vocabulary.length)]).join(' ');
  const exec = (query, values) => invoke('plugin:sql|execute', { db, query, values });
  await invoke('plugin:sql|load', { db });
  for (let id = first; id <= last; id++) {
    state = (id * 2654435761) >>> 0;
    const planted = keywords.filter((_, k) => id % 20 === k);
    const segments = [];
    for (let i = 0; i < 900; i++) {
      let text = sentence(10 + Math.floor(random() * 10));
      if (planted.length && i === 450) text += ' ' + planted.join(' ');
      segments.push({ id: 'segment-' + (i + 1), start: i * 4, end: i * 4 + 3.9, text, speaker: i % 3, speakerName: 'Speaker ' + ((i % 3) + 1) });
    }
    const all = segments.map((s) => s.text).join(' ');
    const summary = '# ' + sentence(3) + '\\n\\n## ' + sentence(2) + '\\n\\n' +
      Array.from({ length: 12 }, () => '- ' + sentence(12)).join('\\n') + (planted.length ? '\\n- ' + planted.join(' ') : '');
    // The library gives the id (a first start has added its guide sample).
    const { lastInsertId: fileId } = await exec('INSERT INTO files (title, url, size, duration, createTime, updateTime) VALUES ($1, $2, $3, $4, $5, $5)',
      ['Meeting ' + id + ' ' + sentence(2), 'audio/' + id + '.wav', 115200000, 3600, 1700000000000 + id]);
    await exec(
      "INSERT INTO transcription_results (fileId, taskId, mode, language, model, segmentsJson, speakerAliasesJson, preview, charCount, segmentCount, resultVersion, generatedAt, updatedAt) VALUES ($1, $2, 'local', 'en', 'm', $3, '{}', $4, $5, 900, 1, 1, 1)",
      [fileId, 'tr-' + id, JSON.stringify(segments), all.slice(0, 120), all.length]);
    await exec(
      "INSERT INTO summary_results (fileId, taskId, templateId, mode, promptTitle, promptSource, summaryText, preview, charCount, generatedAt, updatedAt) VALUES ($1, $2, 1, 'cloud', 'Meeting minutes', 'default', $3, $4, $5, 1, 1)",
      [fileId, 'sum-' + id, summary, summary.slice(0, 120), summary.length]);
  }
`;
const STORED_BYTES = `
  const [{ bytes }] = await window.__KARVO_INTERNALS__.invoke('plugin:sql|select', {
    db: args[0], query: 'SELECT sum(length(segmentsJson)) AS bytes FROM transcription_results', values: [] });
  return bytes;
`;
const SEED_BATCH = 20;

// Runs in the page: one run of a contestant, its wall time in ms and the
// ids it found (per query).
const RUN = `
  const [db, who, keyword] = args;
  const invoke = (cmd, a) => window.__KARVO_INTERNALS__.invoke(cmd, a);
  const clock = () => invoke('karvo_automation_clock', {});
  const ports = window.__tavroAutomation.ports;
  const like = '%' + keyword + '%';
  const bare = (query) => invoke('plugin:sql|select', { db, query, values: [like] }).then((rows) => rows.length);
  const start = await clock();
  const found = who === 'queries'
    ? (await Promise.all([
        ports.fileCommandPort.searchTitleIds({ keyword }),
        ports.transcriptSearch.searchTextIds(keyword),
        ports.summarySearch.searchSummaryIds(keyword),
      ])).map((ids) => ids.length)
    : await Promise.all([
        bare('SELECT id FROM files WHERE title LIKE $1'),
        bare('SELECT fileId FROM transcription_results WHERE preview LIKE $1 OR segmentsJson LIKE $1'),
        bare('SELECT fileId FROM summary_results WHERE preview LIKE $1 OR summaryText LIKE $1'),
      ]);
  return { ms: ((await clock()) - start) / 1000, found };
`;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const at = (s, q) => s[Math.min(s.length - 1, Math.floor(s.length * q))];
const median = (xs) => at(sorted(xs), 0.5);

const keywords = [
  { label: 'ASCII', keyword: 'Roadmap', planted: 'roadmap', goal: 2 },
  { label: 'cased letter outside ASCII', keyword: 'Äpfel', planted: 'äpfel' },
  { label: 'Chinese', keyword: '预算', planted: '预算' },
];

const program = await startProgram();
try {
  const { session } = program;
  await waitForPageReady(session);
  await session.timeouts({ script: 3_600_000 });
  await session.waitFor(`return !!window.__tavroAutomation?.ports.summarySearch && !!window.__tavroAutomation.ports.transcriptSearch`);
  const seedStart = Date.now();
  for (let first = 1; first <= files; first += SEED_BATCH)
    await session.executeAsync(SEED_FILES, [DB, first, Math.min(files, first + SEED_BATCH - 1), keywords.map((k) => k.planted)]);
  const bytes = await session.executeAsync(STORED_BYTES, [DB]);
  console.log(`library: ${files} files, one-hour transcripts (${(bytes / files / 1024).toFixed(0)} KiB of stored segments each), ` +
    `seeded in ${((Date.now() - seedStart) / 1000).toFixed(0)} s; each keyword in ${Math.ceil(files / 20)} files`);
  const once = (who, keyword) => session.executeAsync(RUN, [DB, who, keyword]);
  for (const { label, keyword, goal } of keywords) {
    for (const who of ['queries', 'bare', 'queries', 'bare']) await once(who, keyword);
    const times = { queries: [], bare: [] };
    const found = {};
    for (let r = 0; r < rounds; r++) {
      for (const who of r % 2 ? ['bare', 'queries'] : ['queries', 'bare']) {
        const result = await once(who, keyword);
        times[who].push(result.ms);
        found[who] = result.found;
      }
    }
    const perRound = sorted(times.queries.map((t, i) => t / times.bare[i]));
    const ratio = median(times.queries) / median(times.bare);
    console.log(`${label} keyword "${keyword}", ${rounds} interleaved rounds (median):`);
    console.log(`  id queries ${median(times.queries).toFixed(1)} ms (ids per query ${found.queries.join('/')}), ` +
      `bare LIKE scan ${median(times.bare).toFixed(1)} ms (rows ${found.bare.join('/')})`);
    console.log(`  queries/bare ${ratio.toFixed(2)}; per round ${median(perRound).toFixed(2)} ` +
      `(middle half ${at(perRound, 0.25).toFixed(2)}–${at(perRound, 0.75).toFixed(2)})` +
      (goal ? `; goal: at most ${goal}, ${ratio <= goal ? 'met' : 'NOT met'}` : '; noted'));
  }
} finally {
  await program.stop();
}
