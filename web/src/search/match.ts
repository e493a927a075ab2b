// The one matching rule of the front end: a keyword, trimmed, found in a
// text case-insensitively, left to right, without overlaps. Offsets refer to
// the original text even where lower-casing changes a character's length
// ("İ" becomes two code units), so marks land on the characters typed.

export interface MatchRange {
  start: number;
  end: number;
}

interface Folded {
  text: string;
  // For every code unit of the folded text, the original code unit it came from.
  origin: number[];
}

function fold(text: string): Folded {
  let folded = '';
  const origin: number[] = [];
  let at = 0;
  for (const ch of text) {
    const lower = ch.toLocaleLowerCase();
    for (let i = 0; i < lower.length; i += 1) origin.push(at);
    folded += lower;
    at += ch.length;
  }
  origin.push(at);
  return { text: folded, origin };
}

// The original end of a match whose folded end is `end`: past the whole
// original character of the match's last folded unit.
function originalEnd(source: string, folded: Folded, end: number): number {
  const last = folded.origin[end - 1]!;
  const code = source.codePointAt(last)!;
  return last + (code > 0xffff ? 2 : 1);
}

export function findMatches(text: string, keyword: string): MatchRange[] {
  const needle = keyword.trim().toLocaleLowerCase();
  if (!needle || !text) return [];
  const folded = fold(text);
  const ranges: MatchRange[] = [];
  let from = 0;
  for (;;) {
    const at = folded.text.indexOf(needle, from);
    if (at < 0) break;
    const end = at + needle.length;
    ranges.push({ start: folded.origin[at]!, end: originalEnd(text, folded, end) });
    from = end;
  }
  return ranges;
}

export function hasMatch(text: string | null | undefined, keyword: string | null | undefined): boolean {
  const needle = (keyword ?? '').trim().toLocaleLowerCase();
  return !!needle && !!text && text.toLocaleLowerCase().includes(needle);
}

export function firstMatchStart(text: string, keyword: string): number {
  return findMatches(text, keyword)[0]?.start ?? -1;
}
