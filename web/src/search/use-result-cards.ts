// The result cards of the matched files: the first step at once from the
// list items, then, where the previews were not enough, the second step
// from the full transcript and summary. Full texts are read only for the
// items given (a windowed list gives the drawn ones) and kept per file and
// version, so typing on or scrolling back does not read them again, and a
// card once built from them never falls back to its first step; a failed
// load leaves the first card (logged) and is tried again for another keyword.
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText, logWarn } from '../native';
import { useWindowPorts } from '../wiring';
import { collapseWhiteSpace } from './snippet';
import { firstStepCard, needsFullTexts, secondStepCard, type FullTexts, type ResultCard, type SearchListItem } from './result-cards';

export type FullTextLoader = (item: SearchListItem) => Promise<FullTexts>;

// The full texts of this many files stay read; older ones not asked for now
// are let go, so scrolling through a long library keeps memory flat.
const KEPT_TEXTS = 100;

const textKey = (item: SearchListItem) => `${item.fileId}:${item.transcriptVersion ?? 0}:${item.summaryVersion ?? 0}`;

type TextEntry = { full: FullTexts } | { failedFor: string };

export interface ResultCards {
  cards: ResultCard[];
  // Full texts are still being read for some matched file: a card may yet
  // appear, so "no results" cannot be said.
  isLoading: boolean;
}

export function useResultCards(options: {
  items: readonly SearchListItem[];
  keyword: string;
  loadFullTexts: FullTextLoader;
  log?: (line: string) => void;
}): ResultCards {
  const { items, keyword } = options;
  const latest = useRef(options);
  latest.current = options;
  const inFlight = useRef(new Set<string>());
  const [texts, setTexts] = useState<ReadonlyMap<string, TextEntry>>(() => new Map());

  const first = useMemo(
    () =>
      items.map((item) => {
        const card = firstStepCard(item, keyword);
        return { item, card, wants: needsFullTexts(item, card) };
      }),
    [items, keyword],
  );
  // A failure for an earlier keyword is tried again for this one.
  const usable = (entry: TextEntry | undefined) => (entry && ('full' in entry || entry.failedFor === keyword) ? entry : undefined);

  useEffect(() => {
    const wanted = first.filter((row) => row.wants).map(({ item }) => item);
    const keys = new Set(wanted.map(textKey));
    const keep = (entries: Map<string, TextEntry>) => {
      for (const key of entries.keys()) {
        if (entries.size <= KEPT_TEXTS) break;
        if (!keys.has(key)) entries.delete(key);
      }
      return entries;
    };
    const { loadFullTexts, log = logWarn } = latest.current;
    for (const item of wanted) {
      const key = textKey(item);
      if (inFlight.current.has(key) || usable(texts.get(key))) continue;
      inFlight.current.add(key);
      loadFullTexts(item).then(
        (full) => ({ full }),
        (error): TextEntry => {
          log(`[library-search] full text load failed fileId=${item.fileId}: ${errorText(error)}`);
          return { failedFor: keyword };
        },
      ).then((entry) => {
        inFlight.current.delete(key);
        setTexts((m) => {
          const next = new Map(m);
          next.delete(key);
          return keep(next.set(key, entry));
        });
      });
    }
    // `texts` is read, not watched: a settled load starts nothing new.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [first, keyword]);

  return useMemo(() => {
    let isLoading = false;
    const cards = first.flatMap(({ item, card, wants }) => {
      const entry = wants ? usable(texts.get(textKey(item))) : undefined;
      if (wants && !entry) isLoading = true;
      const built = entry && 'full' in entry ? secondStepCard(item, keyword, card, entry.full) : card;
      return built ? [built] : [];
    });
    return { cards, isLoading };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [first, texts, keyword]);
}

/** Full texts through the window's ports: the transcript's segment texts
 *  joined with spaces, the summary's markdown. */
export function useWindowResultCards(items: readonly SearchListItem[], keyword: string): ResultCards {
  const ports = useWindowPorts();
  const loadFullTexts = useMemo<FullTextLoader>(
    () => async (item) => {
      const [transcript, summary] = await Promise.all([
        // The stored transcript, not the listed version's: a list a step
        // behind an edit would otherwise get no text at all, and the
        // version it lists next is a new key, so it is read again then.
        item.hasTranscriptText && ports.transcriptSearch ? ports.transcriptSearch.hydrateFile({ fileId: item.fileId }) : undefined,
        item.hasSummaryText && ports.summarySearch ? ports.summarySearch.loadSummaryDetail(item.fileId) : undefined,
      ]);
      return {
        ...(transcript ? { transcript: collapseWhiteSpace(transcript.segments.map((s) => s.text).join(' ')) } : {}),
        ...(summary ? { summary: summary.summaryText } : {}),
      };
    },
    [ports],
  );
  return useResultCards({ items, keyword, loadFullTexts });
}
