// Chinese texts of the library search.
export const zh = {
  searchPlaceholder: '搜索',
  searchMore: '更多',
  searchBack: '返回',
  searchNoResultsTitle: '未找到结果',
  searchNoResultsHint: '请尝试其他关键词或检查拼写',
  searchSourceTranscript: '转写',
  searchSourceSummary: 'AI 总结',
  searchTranscribing: '转写中',
  searchNotTranscribed: '未转写',
  searchFavorite: '收藏',
  searchUnfavorite: '取消收藏',
};
