// The engine's transcript text turned into segments: a JSON list (or an
// object holding one under "segments") read field by field with the
// engine's alternative names, and, when every segment carries its words,
// the words regrouped into one segment per speaker turn and sentence.
import { normalizeSegments, type Segment } from './segments';

interface Word {
  start: number;
  end: number;
  speaker: number;
  speakerName: string;
  text: string;
}

interface ReadSegment extends Segment {
  words: Word[];
}

type Json = Record<string, unknown>;

const first = (o: Json, names: readonly string[]): unknown => {
  for (const n of names) if (n in o && o[n] !== undefined) return o[n];
  return undefined;
};

function numberOr(v: unknown, fallback: number): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : fallback;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : fallback;
  }
  return fallback;
}
const textOr = (v: unknown): string => (typeof v === 'string' ? v : '');

const WORD_LISTS = ['words', 'wordTimestamps', 'word_timestamps', 'tokens'];
const WORD_TEXTS = ['punctuatedText', 'punctuated_text', 'displayText', 'display_text', 'text', 'word', 'token', 'value'];

function readWords(o: Json, segment: Segment): Word[] {
  const list = WORD_LISTS.map((n) => o[n]).find(Array.isArray) as unknown[] | undefined;
  if (!list) return [];
  const words: Word[] = [];
  for (const w of list) {
    if (typeof w !== 'object' || w === null || Array.isArray(w)) continue;
    const word = w as Json;
    const text = textOr(first(word, WORD_TEXTS)).trim();
    if (text === '') continue;
    const name = first(word, ['speakerName', 'speaker_name']);
    words.push({
      start: numberOr(first(word, ['start', 'start_time']), segment.start),
      end: numberOr(first(word, ['end', 'end_time']), segment.end),
      speaker: numberOr(first(word, ['speaker', 'speaker_id']), segment.speaker),
      speakerName: typeof name === 'string' ? name : segment.speakerName,
      text,
    });
  }
  return words;
}

function readSegment(o: Json, i: number): ReadSegment {
  const id = o.id;
  const segment: Segment = {
    id: typeof id === 'string' ? id : 'segment-' + (i + 1),
    start: numberOr(first(o, ['start', 'start_time']), 0),
    end: numberOr(first(o, ['end', 'end_time']), 0),
    text: textOr(o.text),
    speaker: numberOr(first(o, ['speaker', 'speaker_id']), 0),
    speakerName: textOr(first(o, ['speakerName', 'speaker_name'])),
  };
  return { ...segment, words: readWords(o, segment) };
}

const SENTENCE_END = /[.!?\u3002\uFF01\uFF1F\u2026]+["'\u201D\u2019)\]}]*$/u;
const NO_SPACE_BEFORE = new Set([...',.;:!?%)]}\uFF0C\u3002\uFF01\uFF1F\uFF1B\uFF1A\u3001"\'\u2019\u201D']);
const NO_SPACE_AFTER = new Set([...'[({\'"\u201C\u2018']);

function isCjk(ch: string | undefined): boolean {
  if (ch === undefined) return false;
  const c = ch.codePointAt(0)!;
  return (
    (c >= 0x3040 && c <= 0x30ff) || (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xac00 && c <= 0xd7af)
  );
}

/** The word after the text: without a space after an opening mark, before
 *  a closing one and beside CJK characters; else with one. */
export function joinWord(text: string, word: string): string {
  const w = word.trim();
  if (w === '') return text;
  if (text === '') return w;
  const last = [...text].at(-1);
  const head = [...w][0];
  const tight = NO_SPACE_BEFORE.has(head!) || NO_SPACE_AFTER.has(last!) || isCjk(last) || isCjk(head);
  return tight ? text + w : text + ' ' + w;
}

function regroup(segments: readonly ReadSegment[]): Segment[] {
  const out: Segment[] = [];
  let open: Omit<Segment, 'id'> | undefined;
  const close = () => {
    if (open && open.text.trim() !== '') out.push({ id: '', ...open });
    open = undefined;
  };
  for (const segment of segments) {
    for (const word of segment.words) {
      const speaker = Number.isFinite(word.speaker) ? word.speaker : 0;
      const speakerName = word.speakerName || segment.speakerName;
      if (!open || open.speaker !== speaker) {
        close();
        open = { start: word.start, end: word.end, speaker, speakerName, text: word.text };
      } else {
        open.end = word.end;
        if (open.speakerName === '') open.speakerName = speakerName;
        open.text = joinWord(open.text, word.text);
      }
      if (SENTENCE_END.test(open.text.trim())) close();
    }
  }
  close();
  return out;
}

export function parseEngineSegments(data: string | null | undefined): Segment[] {
  const text = typeof data === 'string' ? data : '';
  if (text.trim() === '') return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    value = undefined;
  }
  const list = Array.isArray(value)
    ? value
    : value && typeof value === 'object' && Array.isArray((value as Json).segments)
      ? ((value as Json).segments as unknown[])
      : undefined;
  if (!list) return normalizeSegments([{ id: 'segment-1', start: 0, end: 0, text: text.trim(), speaker: 0 }]);
  const read = list
    .map((o, i) => (typeof o === 'object' && o !== null && !Array.isArray(o) ? readSegment(o as Json, i) : undefined))
    .filter((s): s is ReadSegment => s !== undefined);
  if (read.length > 0 && read.every((s) => s.words.length > 0)) {
    const grouped = regroup(read);
    if (grouped.length > 0) return normalizeSegments(grouped);
  }
  return normalizeSegments(read.map(({ words: _words, ...s }) => s));
}
