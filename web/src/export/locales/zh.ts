// Chinese texts of the export dialog.
export const zh = {
  exportTitle: '导出',
  exportKindTranscript: '转写',
  exportKindSummary: 'AI 总结',
  exportKindAudio: '音频',
  exportSpeaker: '说话人',
  exportShowTimeline: '显示时间轴',
  exportContinuousText: '连续文本',
  exportFileFormat: '文件格式',
  exportFormatWord: 'Microsoft Word',
  exportFormatText: '纯文本',
  exportFormatMarkdown: 'Markdown',
  exportBadgeWord: 'Word',
  exportFileButton: '导出文件',
  exportUnavailable: '该内容无法导出。',
  exportFailed: '导出失败，请重试。',
};
