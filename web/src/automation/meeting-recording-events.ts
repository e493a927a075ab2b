// The event by which the recorder hands a finished meeting recording to the
// automation (transcription, then a meeting-minutes summary). The recorder
// publishes it on the file bus of "main-page" and does not wait for what
// follows.
export const MeetingRecordingEventType = {
  COMPLETED: 'domain:file-meeting-recording-completed',
} as const;

export interface MeetingRecordingCompleted {
  fileId: number;
}

declare module '../events' {
  interface FileEvents {
    [MeetingRecordingEventType.COMPLETED]: MeetingRecordingCompleted;
  }
}
