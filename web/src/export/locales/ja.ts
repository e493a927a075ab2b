// Japanese texts of the export dialog.
export const ja = {
  exportTitle: 'エクスポート',
  exportKindTranscript: '文字起こし',
  exportKindSummary: 'AI 要約',
  exportKindAudio: '音声',
  exportSpeaker: '話者',
  exportShowTimeline: 'タイムラインを表示',
  exportContinuousText: '連続テキスト',
  exportFileFormat: 'ファイル形式',
  exportFormatWord: 'Microsoft Word',
  exportFormatText: 'プレーンテキスト',
  exportFormatMarkdown: 'Markdown',
  exportBadgeWord: 'Word',
  exportFileButton: 'ファイルをエクスポート',
  exportUnavailable: 'このコンテンツはエクスポートできません。',
  exportFailed: 'エクスポートに失敗しました。もう一度お試しください。',
};
