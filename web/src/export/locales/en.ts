// English texts of the export dialog.
export const en = {
  exportTitle: 'Export',
  exportKindTranscript: 'Transcript',
  exportKindSummary: 'AI Summary',
  exportKindAudio: 'Audio',
  exportSpeaker: 'Speaker',
  exportShowTimeline: 'Show Timeline',
  exportContinuousText: 'Continuous Text',
  exportFileFormat: 'File Format',
  exportFormatWord: 'Microsoft Word',
  exportFormatText: 'Plain Text',
  exportFormatMarkdown: 'Markdown',
  exportBadgeWord: 'Word',
  exportFileButton: 'Export File',
  exportUnavailable: 'This content cannot be exported.',
  exportFailed: 'Export failed. Please try again.',
};
