import { describe, expect, it } from 'vitest';
import { joinWord, parseEngineSegments } from './engine-json';
import { normalizeSegments, transcriptStats } from './segments';

const words = (list: Array<[string, number]>) => list.map(([text, speaker], i) => ({ text, speaker, start: i, end: i + 1 }));
const texts = (data: unknown) => parseEngineSegments(JSON.stringify(data)).map((s) => s.text);

describe('engine transcript text', () => {
  it.each([
    ['an empty list', '[]', []],
    ['blank text', '  \n', []],
    ['plain text', ' hello there ', [{ id: 'segment-1', start: 0, end: 0, text: 'hello there', speaker: 0, speakerName: 'Speaker 1' }]],
    ['JSON without a segment list', '{"text":"x"}', [{ id: 'segment-1', start: 0, end: 0, text: '{"text":"x"}', speaker: 0, speakerName: 'Speaker 1' }]],
    [
      'a segments member with the alternative field names',
      JSON.stringify({ segments: [{ speaker_id: '1', start_time: '1.5', end_time: 3, speaker_name: 'Ana', text: ' a  b ' }, 7, { text: 'c' }] }),
      [
        { id: 'segment-1', start: 1.5, end: 3, text: 'a b', speaker: 1, speakerName: 'Ana' },
        { id: 'segment-3', start: 0, end: 0, text: 'c', speaker: 0, speakerName: 'Speaker 1' },
      ],
    ],
  ])('%s', (_n, data, expected) => {
    expect(parseEngineSegments(data)).toEqual(expected);
  });

  it.each([
    ['two speakers and a sentence end', [{ words: words([['Hello', 0], ['world.', 0], ['Next', 1]]) }], ['Hello world.', 'Next']],
    ['CJK without a space', [{ words: words([['你', 0], ['好。', 0]]) }], ['你好。']],
    ['an apostrophe joins', [{ words: words([['don', 0], ["'t", 0]]) }], ["don't"]],
    ['closing marks after the sentence end', [{ words: words([['Go', 0], ['on!")', 0], ['x', 0]]) }], ['Go on!")', 'x']],
    ['a segment without words is used as read', [{ text: 'a', words: words([['x', 0]]) }, { text: 'b' }], ['a', 'b']],
    ['word texts under their other names', [{ tokens: [{ token: 'Hi' }, { punctuated_text: 'there!' }, { word: '' }] }], ['Hi there!']],
  ])('%s', (_n, list, expected) => {
    expect(texts(list)).toEqual(expected);
  });

  it('keeps the times and speaker of the words in a group', () => {
    const [a, b] = parseEngineSegments(JSON.stringify([{ speakerName: 'Ana', words: words([['Hello', 0], ['world.', 0], ['Next', 1]]) }]));
    expect(a).toEqual({ id: 'segment-1', start: 0, end: 2, text: 'Hello world.', speaker: 0, speakerName: 'Ana' });
    expect(b).toMatchObject({ start: 2, end: 3, speaker: 1, speakerName: 'Ana' });
  });

  it.each([
    ['', 'a', 'a'], ['a', '', 'a'], ['a', ',', 'a,'], ['(', 'a', '(a'], ['a', 'b', 'a b'], ['한', 'a', '한a'],
  ])('joins %j and %j as %j', (text, word, expected) => {
    expect(joinWord(text, word)).toBe(expected);
  });
});

describe('segment normalisation and statistics', () => {
  it('makes ids unique in order', () => {
    expect(normalizeSegments([{ id: 'a' }, { id: 'a' }, { id: '' }, { id: 'a-2' }]).map((s) => s.id)).toEqual(['a', 'a-2', 'segment-3', 'a-2-2']);
  });

  it('previews the first 120 characters of a 200-character transcript', () => {
    const text = 'x'.repeat(200);
    expect(transcriptStats(normalizeSegments([{ text }]))).toEqual({ preview: text.slice(0, 120), charCount: 200, segmentCount: 1 });
  });

  it('cuts the preview between whole code points', () => {
    const { preview } = transcriptStats(normalizeSegments([{ text: 'x'.repeat(119) + '😀😀' }]));
    expect(Array.from(preview)).toHaveLength(120);
    expect(preview.endsWith('😀')).toBe(true);
  });

  it('collapses white space and counts only segments with text', () => {
    expect(transcriptStats(normalizeSegments([{ text: ' a \n b ' }, { text: '  ' }, { text: 'c' }]))).toEqual({
      preview: 'a b c',
      charCount: 4,
      segmentCount: 2,
    });
  });
});
