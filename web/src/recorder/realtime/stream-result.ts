// The engine's stream result as live segments: the confirmed and the live
// (unconfirmed) ones of the current stretch, their texts in the script the
// language is shown in.
import { liveText } from './chinese-script';

export interface LiveSegment {
  id: string;
  start: number;
  end: number;
  speaker: number;
  speakerName: string;
  text: string;
}

export interface LiveResult {
  confirmed: LiveSegment[];
  unconfirmed: LiveSegment[];
}

const EMPTY: LiveResult = { confirmed: [], unconfirmed: [] };

function numberOf(v: unknown): number | undefined {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return undefined;
}

const trimmed = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

function entries(list: unknown, prefix: string, language: string): LiveSegment[] {
  if (!Array.isArray(list)) return [];
  const out: LiveSegment[] = [];
  let position = 0;
  for (const entry of list) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) continue;
    position += 1;
    const e = entry as Record<string, unknown>;
    const text = liveText(trimmed(e.text), language);
    if (text === '') continue;
    const start = numberOf(e.start) ?? 0;
    out.push({
      end: numberOf(e.end) ?? numberOf(e.start) ?? 0,
      id: typeof e.id === 'string' ? e.id : `${prefix}-${position}`,
      speaker: numberOf(e.speaker) ?? 0,
      speakerName: trimmed(e.speakerName),
      start,
      text,
    });
  }
  return out;
}

const fallback = (id: string, text: string): LiveSegment[] =>
  text === '' ? [] : [{ id, start: 0, end: 0, speaker: 0, speakerName: '', text }];

/** Without a language nothing is shown. */
export function parseStreamResult(json: string | null | undefined, text: string | null | undefined, language: string | undefined): LiveResult {
  if (!language) return EMPTY;
  const plain = liveText(trimmed(text), language);
  let parsed: Record<string, unknown> | undefined;
  if (typeof json === 'string' && json.trim() !== '') {
    try {
      const v = JSON.parse(json) as unknown;
      if (v && typeof v === 'object' && !Array.isArray(v)) parsed = v as Record<string, unknown>;
    } catch {
      parsed = undefined;
    }
  }
  if (parsed) {
    const confirmed = entries(parsed.confirmed_segments, 'confirmed', language);
    const unconfirmed = entries(parsed.unconfirmed_segments, 'live', language);
    if (confirmed.length > 0 || unconfirmed.length > 0) return { confirmed, unconfirmed };
    const live = liveText(trimmed(parsed.live_text), language);
    const done = liveText(trimmed(parsed.confirmed_text) || trimmed(parsed.history_text), language);
    if (live !== '' || done !== '') return { confirmed: fallback('confirmed-fallback', done), unconfirmed: fallback('live-fallback', live) };
  }
  return { confirmed: [], unconfirmed: fallback('live-text', plain) };
}
