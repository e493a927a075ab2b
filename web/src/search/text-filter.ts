// The database's side of the matching rule: an SQL test that narrows the
// rows to those whose text may hold the keyword, so that only they travel
// to the page, where the rule itself decides. The keyword only ever enters
// as a bound value.
//
// Guaranteed: wherever the rule finds the keyword in a text, the test holds
// for that text (up to texts in which one letter becomes several when
// lower-cased, such as "İ", and, for a keyword of ASCII only, texts that
// spell one of its letters with a sign that lower-cases to it, such as the
// Kelvin sign for "k"). Not guaranteed: the converse; LIKE's "%" and
// "_" are wildcards, so the test may hold where the rule finds nothing.
//
// SQLite's LIKE folds ASCII letters only ('xäx' LIKE '%Ä%' is false), so a
// keyword with a cased letter outside ASCII is tested with GLOB instead,
// each letter as the class of all the letters that lower-case to the same.

export interface TextFilter {
  // The patterns, bound in this order from the first parameter on.
  values: string[];
  // The test of `column`, its first pattern the parameter `first` (1: "$1").
  sql(column: string, first: number): string;
}

const isCased = (ch: string) => ch.toLocaleLowerCase() !== ch || ch.toLocaleUpperCase() !== ch;

// Every single character outside ASCII, by what it lower-cases to: made at
// the first keyword that needs it.
let sameLowerCase: Map<string, string[]> | undefined;
function lettersLike(ch: string): string[] {
  if (!sameLowerCase) {
    sameLowerCase = new Map();
    for (let code = 0; code <= 0x1ffff; code += 1) {
      if (code >= 0xd800 && code <= 0xdfff) continue;
      const letter = String.fromCodePoint(code);
      const lower = letter.toLocaleLowerCase();
      if (lower === letter && letter.toLocaleUpperCase() === letter) continue;
      const list = sameLowerCase.get(lower);
      if (list) list.push(letter);
      else sameLowerCase.set(lower, [letter]);
    }
  }
  const all = new Set([ch, ...(sameLowerCase.get(ch.toLocaleLowerCase()) ?? [])]);
  return [...all];
}

// GLOB's own characters stand for themselves inside a class.
const GLOB_SPECIAL = new Set(['*', '?', '[', ']']);

function globOf(ch: string): string {
  if (isCased(ch)) {
    // "]" never occurs among letters, and neither does "^" first.
    return '[' + lettersLike(ch).join('') + ']';
  }
  return GLOB_SPECIAL.has(ch) ? `[${ch}]` : ch;
}

const likeOf = (text: string) => '%' + text + '%';

// What LIKE tests as the rule does: a caseless character, or an ASCII
// letter that no letter outside ASCII lower-cases alike ("k" has the Kelvin
// sign).
const likeTestable = (ch: string) => !isCased(ch) || (ch <= '\x7f' && lettersLike(ch).every((l) => l <= '\x7f'));

// The longest run of the keyword that LIKE can test.
function likeRun(chars: readonly string[]): string {
  let best = '';
  let run = '';
  for (const ch of chars) {
    run = likeTestable(ch) ? run + ch : '';
    if (run.length > best.length) best = run;
  }
  return best;
}

/** The test for a keyword, or nothing for a blank one. With a cased letter
 *  outside ASCII, LIKE first narrows by the keyword's longest run that it
 *  can test (it is quick), and GLOB decides on what is left. */
export function textFilter(keyword: string): TextFilter | undefined {
  const needle = keyword.trim();
  if (!needle) return undefined;
  const chars = [...needle];
  if (!chars.some((ch) => ch > '\x7f' && isCased(ch))) {
    return { values: [likeOf(needle)], sql: (column, first) => `${column} LIKE $${first}` };
  }
  const glob = '*' + chars.map(globOf).join('') + '*';
  const run = likeRun(chars).trim();
  if (!run) return { values: [glob], sql: (column, first) => `${column} GLOB $${first}` };
  return { values: [likeOf(run), glob], sql: (column, first) => `(${column} LIKE $${first} AND ${column} GLOB $${first + 1})` };
}

// Stored JSON writes these escaped ("\"", "\\", "\t" …): a test on the raw
// JSON text misses them.
const JSON_ESCAPED = /["\\\u0000-\u001f]/;

/** Whether the test may run on the raw text of a JSON column. */
export const rawJsonTestable = (keyword: string) => !JSON_ESCAPED.test(keyword.trim());
