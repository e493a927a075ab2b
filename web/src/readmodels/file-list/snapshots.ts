// What the file list reads of the transcription and summary snapshots and
// of the guide state; their services fill these in.
import type { GuidePresetState } from '../../settings';

export interface TaskSummary {
  status: string;
  [key: string]: unknown;
}

export interface ResultMeta {
  preview?: string;
  charCount?: number;
  segmentCount?: number;
  resultVersion?: number;
  [key: string]: unknown;
}

export interface TranscriptionSnapshot {
  taskByFileId: Record<string, TaskSummary | undefined>;
  resultMetaByFileId: Record<string, ResultMeta | undefined>;
  [key: string]: unknown;
}

export interface SummarySnapshot {
  taskByFileId: Record<string, TaskSummary | undefined>;
  resultMetaByFileId: Record<string, ResultMeta | undefined>;
  [key: string]: unknown;
}

// The onboarding state as it is stored.
export type GuideState = GuidePresetState;

export const EMPTY_SNAPSHOT = { taskByFileId: {}, resultMetaByFileId: {} } as const;

export interface TranscriptionSnapshotPort {
  getTranscriptionSnapshot(): Promise<TranscriptionSnapshot>;
}
export interface SummarySnapshotPort {
  getSummarySnapshot(): Promise<SummarySnapshot>;
}
export interface GuideStatePort {
  getGuideState(): GuideState | Promise<GuideState>;
}
