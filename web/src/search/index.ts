// The library search: the front end's one matching rule, snippets and
// highlighting, the result cards and the search hook over the three id
// queries.
export { findMatches, firstMatchStart, hasMatch, type MatchRange } from './match';
export { rawJsonTestable, textFilter, type TextFilter } from './text-filter';
export { buildSnippet, collapseWhiteSpace, leadingText } from './snippet';
export { Highlighted } from './highlight';
export { searchFeature, type SummarySearchPort, type TranscriptSearchPort } from './search-feature';
export { SearchBox } from './search-box';
export { ResultCardView, type ResultCardFile, type SearchOpen } from './result-card-view';
export { CardFooter, formatCardDuration, formatCardTime } from './card-footer';
export { useFavoriteToggle, useWindowLibrarySearch } from './use-search';
export { useResultCards, useWindowResultCards, type FullTextLoader, type ResultCards } from './use-result-cards';
export {
  firstStepCard,
  needsFullTexts,
  secondStepCard,
  type FullTexts,
  type ResultCard,
  type ResultGroup,
  type SearchListItem,
  type SearchSource,
} from './result-cards';
export { SEARCH_DELAY_MS, searchLibraryIds, useLibrarySearch, type LibrarySearch, type SearchIdPorts } from './use-library-search';
