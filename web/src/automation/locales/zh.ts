import type { en } from './en';

export const zh: typeof en = {
  transcriptionCompleteNotificationTitle: '转写完成',
  transcriptionCompleteNotificationBody: '「{{fileName}}」的转写已完成',
  aiTranscriptionFailureToast: '转写失败，请重试',
  aiSummaryFailureToast: '智能总结失败，请重试',
};
