import { describe, expect, it } from 'vitest';
import { normalizeSegments, speakerList } from './segments';
import { editSpeaker } from './speaker-edit';

const transcript = () =>
  normalizeSegments([
    { id: 'a', text: 'one', speaker: 0 },
    { id: 'b', text: 'two', speaker: 1 },
    { id: 'c', text: 'three', speaker: 0 },
  ]);

describe('speaker editing', () => {
  it('merges speaker 0 into speaker 1 when renamed to the default name speaker 1 shows', () => {
    const r = editSpeaker(transcript(), {}, { segmentId: 'a', sourceSpeaker: 0, targetName: 'Speaker 2', replaceAll: true });
    expect(r.ok && r.segments.map((s) => [s.speaker, s.speakerName])).toEqual([[1, 'Speaker 2'], [1, 'Speaker 2'], [1, 'Speaker 2']]);
    expect(r.ok && r.changedFields).toEqual(['speakerAssignments']);
  });

  it('gives one segment moved to a new name a new speaker number and alias', () => {
    const r = editSpeaker(transcript(), {}, { segmentId: 'c', sourceSpeaker: 0, targetName: 'Bob', replaceAll: false });
    if (!r.ok) throw new Error(r.reason);
    expect(r.segments.map((s) => s.speaker)).toEqual([0, 1, 2]);
    expect(r.speakerAliases).toEqual({ 2: 'Bob' });
    expect(r.changedFields).toEqual(['speakerAssignments', 'speakerAliases']);
    expect(speakerList(r.segments, r.speakerAliases).map((s) => s.displayName)).toEqual(['Speaker 1', 'Speaker 2', 'Bob']);
  });

  it('renames all of a speaker with an alias and drops aliases of speakers gone', () => {
    const r = editSpeaker(transcript(), { 7: 'old' }, { segmentId: 'b', sourceSpeaker: 1, targetName: ' Ana ', replaceAll: true });
    expect(r.ok && r.speakerAliases).toEqual({ 1: 'Ana' });
    expect(r.ok && r.segments[1]!.speakerName).toBe('Ana');
  });

  const emoji = '😀';
  it.each([
    ['a missing segment', { segmentId: 'x' }, 'segmentNotFound'],
    ['another speaker than the segment has', { sourceSpeaker: 1 }, 'speakerNotFound'],
    ['a blank name', { targetName: '  ' }, 'emptyName'],
    ['51 code points', { targetName: emoji + 'x'.repeat(50) }, 'nameTooLong'],
    ['the same display name', { targetName: 'Speaker 1' }, 'nameUnchanged'],
    ['its own default name in another language', { targetName: '说话人 1' }, 'nameUnchanged'],
  ])('refuses %s', (_n, change, reason) => {
    const r = editSpeaker(transcript(), {}, { segmentId: 'a', sourceSpeaker: 0, targetName: 'Bob', replaceAll: true, ...change });
    expect(r).toEqual({ ok: false, reason });
  });

  it('takes a name of exactly 50 code points with an emoji in it', () => {
    const name = emoji + 'x'.repeat(49);
    expect(name.length).toBe(51);
    expect(editSpeaker(transcript(), {}, { segmentId: 'a', sourceSpeaker: 0, targetName: name, replaceAll: true }).ok).toBe(true);
  });
});
