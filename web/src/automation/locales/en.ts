export const en = {
  transcriptionCompleteNotificationTitle: 'Transcription Completed',
  transcriptionCompleteNotificationBody: 'Your transcription for "{{fileName}}" is ready.',
  aiTranscriptionFailureToast: 'Transcription failed. Please try again.',
  aiSummaryFailureToast: 'AI summary failed. Please try again.',
};
