// Moving a segment, or all of a speaker's segments, to another speaker or
// to a new name: the rule alone, over a transcript's segments and aliases.
import { defaultNameNumber, speakerList, type Segment, type SpeakerAliases } from './segments';

export const MAX_SPEAKER_NAME_CODE_POINTS = 50;

export type SpeakerEditRefusal = 'segmentNotFound' | 'speakerNotFound' | 'emptyName' | 'nameTooLong' | 'nameUnchanged';

export interface SpeakerEditInput {
  segmentId: string;
  sourceSpeaker: number;
  targetName: string;
  replaceAll: boolean;
}

export type SpeakerEditOutcome =
  | { ok: true; segments: Segment[]; speakerAliases: SpeakerAliases; changedFields: string[] }
  | { ok: false; reason: SpeakerEditRefusal };

const showsOwnDefault = (speaker: number, displayName: string) => defaultNameNumber(displayName) === speaker + 1;

export function editSpeaker(segments: readonly Segment[], aliases: SpeakerAliases, input: SpeakerEditInput): SpeakerEditOutcome {
  const segment = segments.find((s) => s.id === input.segmentId);
  if (!segment) return { ok: false, reason: 'segmentNotFound' };
  if (segment.speaker !== input.sourceSpeaker) return { ok: false, reason: 'speakerNotFound' };
  const name = (input.targetName ?? '').trim();
  if (name === '') return { ok: false, reason: 'emptyName' };
  if ([...name].length > MAX_SPEAKER_NAME_CODE_POINTS) return { ok: false, reason: 'nameTooLong' };
  const speakers = speakerList(segments, aliases);
  const source = speakers.find((s) => s.speaker === input.sourceSpeaker);
  if (!source) return { ok: false, reason: 'speakerNotFound' };
  const hasAlias = (n: number) => !!aliases[String(n)];

  const nameNumber = defaultNameNumber(name);
  if (
    name === source.displayName ||
    (!hasAlias(source.speaker) && showsOwnDefault(source.speaker, source.displayName) && nameNumber === source.speaker + 1)
  )
    return { ok: false, reason: 'nameUnchanged' };

  let target = speakers.find((s) => s.speaker !== source.speaker && s.displayName === name);
  if (!target && nameNumber !== undefined) {
    const candidate = speakers.find((s) => s.speaker === nameNumber - 1);
    if (candidate && candidate.speaker !== source.speaker && !hasAlias(candidate.speaker) && showsOwnDefault(candidate.speaker, candidate.displayName))
      target = candidate;
  }

  const changed = new Set<string>();
  let nextAliases: SpeakerAliases = { ...aliases };
  let next: Segment[];
  if (input.replaceAll) {
    if (target) {
      const to = target;
      next = segments.map((s) => (s.speaker === source.speaker ? { ...s, speaker: to.speaker, speakerName: to.displayName } : s));
      changed.add('speakerAssignments');
    } else {
      next = segments.map((s) => (s.speaker === source.speaker ? { ...s, speakerName: name } : s));
      nextAliases[String(source.speaker)] = name;
      changed.add('speakerAliases');
    }
  } else if (target) {
    const to = target;
    next = segments.map((s) => (s.id === segment.id ? { ...s, speaker: to.speaker, speakerName: to.displayName } : s));
    changed.add('speakerAssignments');
  } else {
    const fresh = Math.max(...segments.map((s) => s.speaker)) + 1;
    next = segments.map((s) => (s.id === segment.id ? { ...s, speaker: fresh, speakerName: name } : s));
    nextAliases[String(fresh)] = name;
    changed.add('speakerAssignments');
    changed.add('speakerAliases');
  }

  const present = new Set(next.map((s) => String(s.speaker)));
  nextAliases = Object.fromEntries(Object.entries(nextAliases).filter(([k]) => present.has(k)));
  const sameAliases =
    Object.keys(nextAliases).length === Object.keys(aliases).length && Object.entries(nextAliases).every(([k, v]) => aliases[k] === v);
  if (!sameAliases) changed.add('speakerAliases');
  return { ok: true, segments: next, speakerAliases: nextAliases, changedFields: [...changed] };
}
