// The library search: a keyword, and 300 ms after its last change the ids
// of the files whose title, transcript or summary holds it, the three
// queries at once. A newer keyword discards an older run's answer; a failed
// query counts as no match (logged).
import { useEffect, useRef, useState } from 'react';

/** The three id queries, each owned by its own feature; one that is missing
 *  (its feature is not in this window) finds nothing. */
export interface SearchIdPorts {
  searchTitleIds(input: { keyword: string; favorite?: number | boolean }): Promise<number[]>;
  searchTextIds?(keyword: string): Promise<number[]>;
  searchSummaryIds?(keyword: string): Promise<number[]>;
}

export interface LibrarySearch {
  searchKeyword: string;
  setSearchKeyword(keyword: string): void;
  matchedIds: number[] | undefined;
  isSearching: boolean;
}

export const SEARCH_DELAY_MS = 300;

async function settled(name: string, query: (() => Promise<number[]>) | undefined, log: (line: string) => void): Promise<number[]> {
  if (!query) return [];
  try {
    return await query();
  } catch (error) {
    log(`[library-search] ${name} query failed: ${error instanceof Error ? error.message : String(error)}`);
    return [];
  }
}

/** Title ids, then transcript ids, then summary ids, each id once. */
export async function searchLibraryIds(
  ports: SearchIdPorts,
  keyword: string,
  favorite: boolean | undefined,
  log: (line: string) => void,
): Promise<number[]> {
  const lists = await Promise.all([
    settled('title', () => ports.searchTitleIds(favorite ? { keyword, favorite: 1 } : { keyword }), log),
    settled('transcript', ports.searchTextIds && (() => ports.searchTextIds!(keyword)), log),
    settled('summary', ports.searchSummaryIds && (() => ports.searchSummaryIds!(keyword)), log),
  ]);
  return [...new Set(lists.flat())];
}

export function useLibrarySearch(options: {
  ports: SearchIdPorts;
  initialSearchKeyword?: string;
  favorite?: boolean;
  log: (line: string) => void;
}): LibrarySearch {
  const [searchKeyword, setSearchKeyword] = useState(options.initialSearchKeyword ?? '');
  const [matchedIds, setMatchedIds] = useState<number[] | undefined>();
  const [isSearching, setIsSearching] = useState(false);
  const run = useRef(0);
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const keyword = searchKeyword.trim();
    const id = ++run.current;
    if (!keyword) {
      setMatchedIds(undefined);
      setIsSearching(false);
      return;
    }
    const timer = setTimeout(() => {
      setIsSearching(true);
      const { ports, favorite, log } = latest.current;
      void searchLibraryIds(ports, keyword, favorite, log).then((ids) => {
        if (id !== run.current) return;
        setMatchedIds(ids);
        setIsSearching(false);
      });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchKeyword, options.favorite]);

  return { searchKeyword, setSearchKeyword, matchedIds, isSearching };
}
