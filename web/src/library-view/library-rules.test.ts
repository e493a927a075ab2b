import { describe, expect, it } from 'vitest';
import { arrivalOf, cardDescriptionOf, carriesFiles, emptyStateOf, formatDuration, isPhoneUserAgent, updateNoticeBody, type LibraryItem } from './library-rules';

const item = (id: number, over: { status?: string; tChars?: number; sChars?: number; originType?: number } = {}): LibraryItem => ({
  file: { id, title: `f${id}`, originType: over.originType ?? 0, favorite: 0, createTime: id, duration: 1 },
  transcription: { status: over.status ?? 'idle', preview: 'transcript text', charCount: over.tChars ?? 0 },
  summary: { preview: 'summary text', charCount: over.sChars ?? 0 },
});

describe('library rules', () => {
  it.each([
    [{ status: 'submitting', tChars: 5 }, { kind: 'transcribing' }],
    [{ status: 'succeeded', tChars: 5, sChars: 3 }, { kind: 'transcript', text: 'transcript text' }],
    [{ status: 'failed', sChars: 3 }, { kind: 'summary', text: 'summary text' }],
    [{ status: 'idle' }, { kind: 'notTranscribed' }],
  ])('a card with %j describes itself as %j', (over, expected) => {
    expect(cardDescriptionOf(item(1, over))).toEqual(expected);
  });

  it.each([
    [59, 'en', '00:59'],
    [3725, 'en', '1:02:05'],
    [65, 'zh', '1分5秒'],
    [3725, 'zh', '1小时2分5秒'],
    [3725, 'ja', '1小时2分5秒'],
  ])('%s s in %s reads %s', (s, lang, text) => {
    expect(formatDuration(s, lang)).toBe(text);
  });

  it('favourites with none read "no favorites" even with a keyword; a keyword alone "no results"', () => {
    expect(emptyStateOf({ favoritesTab: true, anyFavorite: false, keyword: 'abc' })).toBe('noFavorites');
    expect(emptyStateOf({ favoritesTab: true, anyFavorite: true, keyword: 'abc' })).toBe('noResults');
    expect(emptyStateOf({ favoritesTab: false, anyFavorite: false, keyword: '  ' })).toBe('noRecordings');
  });

  it('two phone files arriving together open the higher id; others are revealed', () => {
    const before = [item(1)];
    expect(arrivalOf([1], [...before, item(5, { originType: 2 }), item(9, { originType: 2 }), item(12)])).toEqual({ kind: 'openPhoneFile', fileId: 9 });
    expect(arrivalOf([1], [item(3), ...before])).toEqual({ kind: 'reveal', fileIds: [3] });
    expect(arrivalOf([1, 3], [item(3)])).toEqual({ kind: 'none' });
  });

  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', true],
    ['Mozilla/5.0 (Linux; Android 14; Pixel) Mobile Safari', true],
    ['Mozilla/5.0 (Linux; Android 14; Tablet) Safari', false],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit', false],
  ])('%s is a phone: %s', (ua, phone) => {
    expect(isPhoneUserAgent(ua)).toBe(phone);
  });

  it('a drag carries files by item kind, by type, or when it tells nothing', () => {
    expect(carriesFiles({ items: [{ kind: 'file' }], types: [] })).toBe(true);
    expect(carriesFiles({ items: [], types: ['Files'] })).toBe(true);
    expect(carriesFiles({ items: [], types: ['application/x-moz-file'] })).toBe(true);
    expect(carriesFiles({ items: [], types: [] })).toBe(true);
    expect(carriesFiles({ items: [{ kind: 'string' }], types: ['text/plain'] })).toBe(false);
  });

  it('the update notice reads "V", the version and the trimmed notes', () => {
    expect(updateNoticeBody('1.2.0', '  Faster export ')).toBe('V1.2.0 Faster export');
    expect(updateNoticeBody('', ' ')).toBe('');
  });
});
