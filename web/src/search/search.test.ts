import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tempDatabase } from '../db/testing/temp-database';
import { formatCardDuration } from './card-footer';
import { findMatches, firstMatchStart, hasMatch } from './match';
import { firstStepCard, needsFullTexts, secondStepCard, type FullTexts, type SearchListItem } from './result-cards';
import { buildSnippet } from './snippet';
import { rawJsonTestable, textFilter } from './text-filter';
import { SEARCH_DELAY_MS, useLibrarySearch, type SearchIdPorts } from './use-library-search';
import { useResultCards } from './use-result-cards';

describe('matching', () => {
  it.each([
    ['ABC finds xabcx at the original letters', 'xabcx', 'ABC', [{ start: 1, end: 4 }]],
    ['no overlaps: "aa" in "aaaa"', 'aaaa', 'aa', [{ start: 0, end: 2 }, { start: 2, end: 4 }]],
    ['the keyword is trimmed', 'a b', '  b ', [{ start: 2, end: 3 }]],
    ['a blank keyword matches nothing', 'abc', '   ', []],
    ['an empty text matches nothing', '', 'a', []],
    ['"Ä" finds "ä"', 'xäx', 'Ä', [{ start: 1, end: 2 }]],
    ['lower-casing that lengthens a letter keeps the offsets on the original', 'İx is', 'IS',
      [{ start: 3, end: 5 }]],
    ['a whole lengthened letter', 'xİy', 'i\u0307', [{ start: 1, end: 2 }]],
    ['after a letter outside the basic plane', '😀ab', 'AB', [{ start: 2, end: 4 }]],
  ])('%s', (_name, text, keyword, expected) => {
    expect(findMatches(text, keyword)).toEqual(expected);
    expect(hasMatch(text, keyword)).toBe(expected.length > 0);
    expect(firstMatchStart(text, keyword)).toBe(expected[0]?.start ?? -1);
  });

});

describe('the database\u2019s narrowing test', () => {
  it.each([
    ['an ASCII word: LIKE, which folds ASCII', 'Budget', ['%Budget%'], 'title LIKE $1'],
    ['trimmed', '  a b ', ['%a b%'], 'title LIKE $1'],
    ['wildcards stay: the rule decides', '50%_', ['%50%_%'], 'title LIKE $1'],
    ['Chinese has no case', '预算', ['%预算%'], 'title LIKE $1'],
    ['a cased letter outside ASCII: LIKE by the longest run it can test, then GLOB, each letter a class',
      'Äpfel x', ['%pfel x%', '*[Ää][pP][fF][eE][lL] [xX]*'], '(title LIKE $1 AND title GLOB $2)'],
    ['no such run: GLOB alone', 'ä', ['*[äÄ]*'], 'title GLOB $1'],
    ['an ASCII letter that a letter outside ASCII lower-cases alike breaks the run (Ohm and Kelvin signs)', 'Ωk', ['*[Ωω\u2126][kK\u212a]*'], 'title GLOB $1'],
    ['GLOB\u2019s own characters stand for themselves', 'é*?[]', ['%*?[]%', '*[éÉ][*][?][[][]]*'], '(title LIKE $1 AND title GLOB $2)'],
  ])('%s', (_name, keyword, values, sql) => {
    const filter = textFilter(keyword)!;
    expect(filter.values).toEqual(values);
    expect(filter.sql('title', 1)).toBe(sql);
  });

  it('a blank keyword has no test', () => {
    expect(textFilter('  ')).toBeUndefined();
  });

  it('JSON text is tested raw only for keywords it stores as typed', () => {
    expect(['plain', 'äpfel', '预算'].map(rawJsonTestable)).toEqual([true, true, true]);
    expect(['"x"', 'a\\b', 'a\tb'].map(rawJsonTestable)).toEqual([false, false, false]);
  });

  // Wherever the rule matches, SQLite's test holds: letters that
  // lower-case alike (the Kelvin and Ohm signs, the capital sharp s) and
  // GLOB's own characters included.
  it.each([
    ['Äpfel', 'xÄPFELx'],
    ['ÄPFEL', 'der äpfel'],
    ['straße', 'STRAẞE'],
    ['Ωk', 'Ω\u212a'],
    ['é[1]*', 'É[1]*'],
    ['ĳ', 'Ĳ'],
    ['Budget', 'the BUDGET'],
  ])('%j in %j', (keyword, text) => {
    const port = tempDatabase();
    try {
      const filter = textFilter(keyword)!;
      expect(hasMatch(text, keyword)).toBe(true);
      const bound = Object.fromEntries([...filter.values, text].map((v, i) => [String(i + 1), v]));
      const [row] = port.port.db.prepare(`SELECT ${filter.sql(`$${filter.values.length + 1}`, 1)} AS held`).all(bound) as Array<{ held: number }>;
      expect(row!.held).toBe(1);
    } finally {
      port.remove();
    }
  });
});

describe('snippets', () => {
  const text = (at: number) => 'a'.repeat(at) + 'KEY' + 'b'.repeat(200);
  it('a match at 10 starts at 0 without "..."', () => {
    const snippet = buildSnippet(text(10), 'key')!;
    expect(snippet.startsWith('aaaaaaaaaaKEY')).toBe(true);
    expect(snippet).toHaveLength(96 + 3);
    expect(snippet.endsWith('...')).toBe(true);
  });
  it('a match at 40 starts at 24 with "..."', () => {
    expect(buildSnippet(text(40), 'key')).toBe('...' + 'a'.repeat(16) + 'KEY' + 'b'.repeat(77) + '...');
  });
  it('white space collapsed, no match no snippet, a short text whole', () => {
    expect(buildSnippet('  one \n\t two  ', 'two')).toBe('one two');
    expect(buildSnippet('one', 'two')).toBeUndefined();
  });
});

describe('result cards', () => {
  const item = (over: Partial<SearchListItem>): SearchListItem => ({
    fileId: 7, title: 'Weekly', transcriptPreview: '', summaryPreview: '', hasTranscriptText: false, hasSummaryText: false, ...over,
  });

  it('a file matching only through its summary opens the summary tab', () => {
    const card = firstStepCard(item({ summaryPreview: '# Plan\n\n**budget** review', hasSummaryText: true }), 'budget');
    expect(card).toEqual({
      fileId: 7, titleMatched: false, primaryTargetTab: 'summary',
      groups: [{ source: 'summary', matched: true, snippet: 'Plan budget review' }],
    });
  });

  it('a title match without a transcript match shows the preview, or the transcription state', () => {
    expect(firstStepCard(item({ transcriptPreview: 'some  text' }), 'week')!.groups).toEqual([
      { source: 'transcript', matched: false, snippet: 'some text' },
    ]);
    expect(firstStepCard(item({ transcriptionStatus: 'processing' }), 'week')!.groups[0]!.fallbackState).toBe('transcribing');
    expect(firstStepCard(item({}), 'week')!.groups[0]!.fallbackState).toBe('untranscribed');
    expect(firstStepCard(item({}), 'nothing')).toBeUndefined();
  });

  it('the full texts add the matches the previews lacked', () => {
    const listItem = item({ title: 'x', transcriptPreview: 'start', hasTranscriptText: true, hasSummaryText: true });
    const first = firstStepCard(listItem, 'deep');
    expect(first).toBeUndefined();
    expect(needsFullTexts(listItem, first)).toBe(true);
    const second = secondStepCard(listItem, 'deep', first, { transcript: 'start then deep words', summary: 'no' });
    expect(second).toEqual({
      fileId: 7, titleMatched: false, primaryTargetTab: 'transcript',
      groups: [{ source: 'transcript', matched: true, snippet: 'start then deep words' }],
    });
  });
});

describe('the search hook', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function ports(): SearchIdPorts & { calls: string[] } {
    const calls: string[] = [];
    return {
      calls,
      searchTitleIds: async ({ keyword, favorite }) => (calls.push(`title:${keyword}:${favorite ?? ''}`), [3, 1]),
      searchTextIds: async (keyword) => (calls.push(`text:${keyword}`), [1, 2]),
      searchSummaryIds: async () => {
        throw new Error('disk I/O error');
      },
    };
  }

  it('three changes within 300 ms run one search, for the last text, ids once each in query order', async () => {
    const p = ports();
    const log: string[] = [];
    const { result } = renderHook(() => useLibrarySearch({ ports: p, log: (l) => log.push(l) }));
    act(() => result.current.setSearchKeyword('a'));
    await act(async () => vi.advanceTimersByTime(100));
    act(() => result.current.setSearchKeyword('ab'));
    await act(async () => vi.advanceTimersByTime(100));
    act(() => result.current.setSearchKeyword(' abc '));
    await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS - 1));
    expect(p.calls).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(p.calls).toEqual(['title:abc:', 'text:abc']);
    expect(result.current.matchedIds).toEqual([3, 1, 2]);
    expect(result.current.isSearching).toBe(false);
    expect(log).toEqual(['[library-search] summary query failed: disk I/O error']);
    act(() => result.current.setSearchKeyword('  '));
    expect(result.current.matchedIds).toBeUndefined();
  });

  it('on the Favorites tab the title query asks for favourites; a newer keyword discards an older answer', async () => {
    let release: (ids: number[]) => void = () => {};
    const slow: SearchIdPorts = {
      searchTitleIds: ({ keyword }) => (keyword === 'old' ? new Promise((r) => (release = r)) : Promise.resolve([9])),
    };
    const fav = ports();
    const { result: favorites } = renderHook(() => useLibrarySearch({ ports: fav, favorite: true, initialSearchKeyword: 'k', log: () => {} }));
    await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(fav.calls[0]).toBe('title:k:1');
    expect(favorites.current.matchedIds).toEqual([3, 1, 2]);

    const { result } = renderHook(() => useLibrarySearch({ ports: slow, initialSearchKeyword: 'old', log: () => {} }));
    await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.isSearching).toBe(true);
    act(() => result.current.setSearchKeyword('new'));
    await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS));
    expect(result.current.matchedIds).toEqual([9]);
    await act(async () => release([1]));
    expect(result.current.matchedIds).toEqual([9]);
  });
});

describe('the two-step result cards', () => {
  const item = (fileId: number, over: Partial<SearchListItem> = {}): SearchListItem => ({
    fileId, title: `file ${fileId}`, transcriptPreview: 'the start', summaryPreview: '', hasTranscriptText: true, hasSummaryText: false,
    transcriptVersion: 1, ...over,
  });

  it('shows first-step cards at once and replaces them from the full texts; texts are read once per version', async () => {
    const loads: number[] = [];
    const full: Record<number, FullTexts> = { 1: { transcript: 'the start and then deep water' }, 2: { transcript: 'nothing here' } };
    const loadFullTexts = async (i: SearchListItem) => (loads.push(i.fileId), full[i.fileId]!);
    const items = [item(1), item(2, { title: 'deep file' })];
    const { result, rerender } = renderHook(({ keyword }) => useResultCards({ items, keyword, loadFullTexts }), { initialProps: { keyword: 'deep' } });
    // At once: only the title match, with its transcript fallback, while the full texts load.
    expect(result.current.cards.map((c) => [c.fileId, c.groups.map((g) => g.matched)])).toEqual([[2, [false]]]);
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.cards.map((c) => c.fileId)).toEqual([1, 2]);
    expect(result.current.cards[0]!.groups).toEqual([{ source: 'transcript', matched: true, snippet: '... start and then deep water' }]);
    rerender({ keyword: 'water' });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.cards.map((c) => c.fileId)).toEqual([1]);
    expect(loads.sort()).toEqual([1, 2]);
  });

  it('a windowed list: a match deep in a drawn transcript gets its snippet, rows scrolled away and back keep it unread again', async () => {
    const deep = `${'filler words about nothing much. '.repeat(20)}then the harbour budget was agreed by all of them`;
    const loads: number[] = [];
    const loadFullTexts = async (i: SearchListItem) => (loads.push(i.fileId), { transcript: i.fileId === 1 ? deep : 'other words' });
    // Only file 1's transcript holds the keyword, far past its preview.
    const all = [1, 2, 3, 4].map((id) => item(id, { transcriptPreview: deep.slice(0, 120) }));
    const { result, rerender } = renderHook(({ drawn }) => useResultCards({ items: drawn, keyword: 'harbour', loadFullTexts }), {
      initialProps: { drawn: all.slice(0, 2) },
    });
    expect(result.current).toEqual({ cards: [], isLoading: true });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    const snippet = '... much. then the harbour budget was agreed by all of them';
    expect(result.current.cards).toEqual([{ fileId: 1, titleMatched: false, primaryTargetTab: 'transcript', groups: [{ source: 'transcript', matched: true, snippet }] }]);
    expect(findMatches(snippet, 'harbour')).toHaveLength(1);
    // Rows out of the window are not read.
    expect(loads.sort()).toEqual([1, 2]);
    rerender({ drawn: all.slice(2, 4) });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.cards).toEqual([]);
    // Back: the card is there at once, from texts already read.
    rerender({ drawn: all.slice(0, 2) });
    expect(result.current.isLoading).toBe(false);
    expect(result.current.cards.map((c) => c.groups[0]!.snippet)).toEqual([snippet]);
    expect(loads.sort()).toEqual([1, 2, 3, 4]);
  });

  it('nothing to load: not loading, and no card without a match', () => {
    const items = [item(4, { hasTranscriptText: false })];
    const { result } = renderHook(() => useResultCards({ items, keyword: 'deep', loadFullTexts: async () => ({}) }));
    expect(result.current).toEqual({ cards: [], isLoading: false });
  });

  it('a failed load leaves the first-step card and is logged', async () => {
    const log: string[] = [];
    const items = [item(3, { title: 'deep title' })];
    const loadFullTexts = async () => {
      throw new Error('database is locked');
    };
    const { result } = renderHook(() => useResultCards({ items, keyword: 'deep', loadFullTexts, log: (l) => log.push(l) }));
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(log).toEqual(['[library-search] full text load failed fileId=3: database is locked']);
    expect(result.current.cards).toEqual([firstStepCard(items[0]!, 'deep')]);
  });
});

describe('card footer', () => {
  it.each([
    [59, 'en', '00:59'],
    [3725, 'en', '1:02:05'],
    [125, 'zh', '2分5秒'],
    [3725, 'ja', '1小时2分5秒'],
    [0, 'zh', '0分0秒'],
  ])('%d s in %s reads %j', (seconds, language, expected) => {
    expect(formatCardDuration(seconds, language)).toBe(expected);
  });
});
