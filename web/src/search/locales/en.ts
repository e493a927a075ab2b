// English texts of the library search.
export const en = {
  searchPlaceholder: 'Search',
  searchMore: 'More',
  searchBack: 'Back',
  searchNoResultsTitle: 'No results found',
  searchNoResultsHint: 'Please try other keywords or check the spelling',
  searchSourceTranscript: 'Transcript',
  searchSourceSummary: 'AI Summary',
  searchTranscribing: 'Transcribing',
  searchNotTranscribed: 'Not transcribed',
  searchFavorite: 'Add to Favorites',
  searchUnfavorite: 'Remove from Favorites',
};
