// The search hook and the card's favourite star over the window's own
// ports, for pages.
import { useCallback, useMemo } from 'react';
import { errorText, logWarn } from '../native';
import { useWindowPorts } from '../wiring';
import { useLibrarySearch, type LibrarySearch, type SearchIdPorts } from './use-library-search';

export function useWindowLibrarySearch(options: { initialSearchKeyword?: string; favorite?: boolean } = {}): LibrarySearch {
  const ports = useWindowPorts();
  const idPorts = useMemo<SearchIdPorts>(
    () => ({
      searchTitleIds: (input) => ports.fileCommandPort?.searchTitleIds(input) ?? Promise.resolve([]),
      searchTextIds: (keyword) => ports.transcriptSearch?.searchTextIds(keyword) ?? Promise.resolve([]),
      searchSummaryIds: (keyword) => ports.summarySearch?.searchSummaryIds(keyword) ?? Promise.resolve([]),
    }),
    [ports],
  );
  return useLibrarySearch({ ports: idPorts, ...options, log: logWarn });
}

/** Sets a file's favourite flag; a failure is only logged (the list
 *  follows the file's change event when it succeeds). */
export function useFavoriteToggle(): (fileId: number, favorite: boolean) => void {
  const ports = useWindowPorts();
  return useCallback(
    (fileId, favorite) => {
      const port = ports.fileCommandPort;
      if (!port) return;
      port.setFavorite({ id: fileId, favorite: favorite ? 1 : 0 }).catch((e) => logWarn(`[library-search] favourite failed fileId=${fileId}: ${errorText(e)}`));
    },
    [ports],
  );
}
