import type { en } from './en';

export const ja: typeof en = {
  transcriptionCompleteNotificationTitle: '文字起こし完了',
  transcriptionCompleteNotificationBody: '「{{fileName}}」の文字起こしが完了しました',
  aiTranscriptionFailureToast: '文字起こしに失敗しました。再試行してください',
  aiSummaryFailureToast: 'スマート要約に失敗しました。再試行してください',
};
