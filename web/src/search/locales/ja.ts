// Japanese texts of the library search.
export const ja = {
  searchPlaceholder: '検索',
  searchMore: 'その他',
  searchBack: '戻る',
  searchNoResultsTitle: '結果が見つかりません',
  searchNoResultsHint: '別のキーワードを試すか、スペルを確認してください',
  searchSourceTranscript: '文字起こし',
  searchSourceSummary: 'AI 要約',
  searchTranscribing: '文字起こし中',
  searchNotTranscribed: '未文字起こし',
  searchFavorite: 'お気に入りに追加',
  searchUnfavorite: 'お気に入りから削除',
};
