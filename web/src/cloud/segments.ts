// Segments of a cloud transcription as the service lists them, made into
// the transcript's form: numbers where numbers belong, one blank between
// words, a speaker name, and an id unique in the list.
export interface CloudSegment {
  id: string;
  start: number;
  end: number;
  text: string;
  speaker: number;
  speakerName: string;
}

const finiteOr0 = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

export function normalizeSegments(list: unknown): CloudSegment[] {
  if (!Array.isArray(list)) return [];
  const seen = new Map<string, number>();
  return list.map((raw, index) => {
    const s = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const speakerRaw = Number(s.speaker);
    const speaker = Number.isFinite(speakerRaw) ? speakerRaw : 0;
    const named = typeof s.speakerName === 'string' ? s.speakerName : '';
    const ordinal = Number.isFinite(speakerRaw) && speakerRaw >= 0 ? speakerRaw + 1 : 1;
    let id = s.id === undefined || s.id === null ? '' : String(s.id).trim();
    if (!id) id = 'segment-' + (index + 1);
    const count = (seen.get(id) ?? 0) + 1;
    seen.set(id, count);
    return {
      id: count > 1 ? `${id}-${count}` : id,
      start: finiteOr0(s.start),
      end: finiteOr0(s.end),
      text: String(s.text ?? '').replace(/\s+/g, ' ').trim(),
      speaker,
      speakerName: named !== '' ? named : 'Speaker ' + ordinal,
    };
  });
}
