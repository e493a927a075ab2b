// Transcript segments: their one stored form (finite numbers, collapsed
// text, a speaker name, ids unique in order), the statistics the library
// list shows, and the speakers of a transcript with their display names.

export interface Segment {
  id: string;
  start: number;
  end: number;
  text: string;
  speaker: number;
  speakerName: string;
}

export type SpeakerAliases = Record<string, string>;

export interface TranscriptStats {
  preview: string;
  charCount: number;
  segmentCount: number;
}

const PREVIEW_CHARACTERS = 120;

/** Runs of white space as one blank, trimmed. */
export const collapseText = (text: unknown): string => (typeof text === 'string' ? text.replace(/\s+/g, ' ').trim() : '');

const finiteOr = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export const defaultSpeakerName = (speaker: number): string => 'Speaker ' + (speaker + 1);

/** "-2", "-3", … appended to an id already used; an empty id becomes
 *  "segment-" + its position. */
export function uniqueSegmentIds<T extends { id: string }>(segments: readonly T[]): T[] {
  const used = new Set<string>();
  return segments.map((s, i) => {
    const base = (typeof s.id === 'string' ? s.id.trim() : '') || 'segment-' + (i + 1);
    let id = base;
    for (let n = 2; used.has(id); n++) id = base + '-' + n;
    used.add(id);
    return id === s.id ? s : { ...s, id };
  });
}

export function normalizeSegments(input: readonly Partial<Segment>[] | unknown): Segment[] {
  const list = Array.isArray(input) ? input : [];
  const segments = list
    .filter((s): s is Record<string, unknown> => typeof s === 'object' && s !== null)
    .map((s) => {
      const speaker = finiteOr(s.speaker, 0);
      const name = typeof s.speakerName === 'string' ? s.speakerName : '';
      return {
        id: typeof s.id === 'string' ? s.id : '',
        start: finiteOr(s.start, 0),
        end: finiteOr(s.end, 0),
        text: collapseText(s.text),
        speaker,
        speakerName: name !== '' ? name : defaultSpeakerName(speaker),
      };
    });
  return uniqueSegmentIds(segments);
}

/** Stored segments read back: unreadable JSON is no segment. */
export function segmentsFromJson(text: unknown): Segment[] {
  try {
    const v = typeof text === 'string' ? (JSON.parse(text) as unknown) : undefined;
    return Array.isArray(v) ? uniqueSegmentIds(v as Segment[]) : [];
  } catch {
    return [];
  }
}

export function aliasesFromJson(text: unknown): SpeakerAliases {
  try {
    const v = typeof text === 'string' ? (JSON.parse(text) as unknown) : undefined;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as SpeakerAliases) : {};
  } catch {
    return {};
  }
}

export function transcriptStats(segments: readonly Segment[]): TranscriptStats {
  const texts = segments.map((s) => collapseText(s.text));
  return {
    // Whole code points: half of a surrogate pair is no text the native
    // side accepts, and the transcript would not be stored.
    preview: Array.from(collapseText(texts.join(' '))).slice(0, PREVIEW_CHARACTERS).join(''),
    charCount: collapseText(texts.join('')).length,
    segmentCount: texts.filter((t) => t !== '').length,
  };
}

/** "succeeded" when at least one segment has text. */
export const resultStatusOf = (segments: readonly Segment[]): 'succeeded' | 'empty' =>
  segments.some((s) => collapseText(s.text) !== '') ? 'succeeded' : 'empty';

export interface Speaker {
  speaker: number;
  displayName: string;
}

/** One entry per speaker number that occurs, ascending. */
export function speakerList(segments: readonly Segment[], aliases: SpeakerAliases): Speaker[] {
  const first = new Map<number, Segment>();
  for (const s of segments) if (!first.has(s.speaker)) first.set(s.speaker, s);
  return [...first.keys()]
    .sort((a, b) => a - b)
    .map((speaker) => ({
      speaker,
      displayName: aliases[String(speaker)] || first.get(speaker)!.speakerName || defaultSpeakerName(speaker),
    }));
}

const DEFAULT_NAME = /^(?:说话人|发言人|speaker)\s*(\d+)$/i;

/** The number of a default name ("Speaker 2", "说话人2", …), that is the
 *  speaker number + 1; nothing for any other name. */
export function defaultNameNumber(name: string): number | undefined {
  const m = DEFAULT_NAME.exec(name.trim());
  if (!m) return undefined;
  const n = Number(m[1]);
  return n > 0 ? n : undefined;
}
