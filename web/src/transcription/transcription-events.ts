// The transcription domain's events, each with its payload, on the window's
// transcription bus (mirrored to the other windows).
import type { LocalModelDownloadStatus } from '../settings';
import type { TaskStatus, TranscriptionMode, TriggerSource } from './types';

export const TranscriptionEventType = {
  TASK_CREATED: 'domain:transcription-task-created',
  STATUS_CHANGED: 'domain:transcription-status-changed',
  SUCCEEDED: 'domain:transcription-succeeded',
  EMPTY: 'domain:transcription-empty',
  FAILED: 'domain:transcription-failed',
  LOST: 'domain:transcription-lost',
  CREATE_BLOCKED: 'domain:transcription-create-blocked',
  DELETED: 'domain:transcription-deleted',
  RESULT_EDITED: 'domain:transcription-result-edited',
  MODEL_DOWNLOAD_STARTED: 'domain:local-transcription-model-download-started',
  MODEL_DOWNLOAD_PROGRESS: 'domain:local-transcription-model-download-progress',
  MODEL_DOWNLOADED: 'domain:local-transcription-model-downloaded',
  MODEL_DOWNLOAD_FAILED: 'domain:local-transcription-model-download-failed',
  MODEL_DOWNLOAD_CANCELED: 'domain:local-transcription-model-download-canceled',
  MODEL_REMOVED: 'domain:local-transcription-model-removed',
} as const;

export interface TaskEventPayload {
  fileId: number;
  taskId: string;
  mode: TranscriptionMode;
  initiatorUserId?: number;
  status: TaskStatus;
  triggerSource: TriggerSource;
  createdAt?: number;
  resultVersion?: number;
  changedFields: string[];
  errorCode?: string;
  fileTitle?: string;
  message?: string;
}

/** A result stored without a task (the guide's sample transcript). */
export interface PresetResultPayload {
  fileId: number;
  taskId: string;
  mode: 'local';
  status: 'succeeded' | 'empty';
  resultVersion: number;
  changedFields: ['result'];
  source: 'guidePreset';
}

export interface CreateBlockedPayload {
  errorCode: string;
  fileId: number;
  message?: string;
  reason: string;
  status: 'failed';
}

export interface DeletedPayload {
  fileId: number;
  changedFields: ['deleted'];
}

export interface ResultEditedPayload {
  fileId: number;
  taskId: string;
  resultVersion: number;
  changedFields: string[];
}

export interface ModelEventPayload {
  changedFields: ['localModelDownload'];
  localModelDownloadStatus: LocalModelDownloadStatus;
  message?: string;
  modelId: string;
  progress: number;
}

type T = typeof TranscriptionEventType;
export interface TranscriptionEventPayloads {
  [TranscriptionEventType.TASK_CREATED]: TaskEventPayload;
  [TranscriptionEventType.STATUS_CHANGED]: TaskEventPayload;
  [TranscriptionEventType.SUCCEEDED]: TaskEventPayload | PresetResultPayload;
  [TranscriptionEventType.EMPTY]: TaskEventPayload | PresetResultPayload;
  [TranscriptionEventType.FAILED]: TaskEventPayload;
  [TranscriptionEventType.LOST]: TaskEventPayload;
  [TranscriptionEventType.CREATE_BLOCKED]: CreateBlockedPayload;
  [TranscriptionEventType.DELETED]: DeletedPayload;
  [TranscriptionEventType.RESULT_EDITED]: ResultEditedPayload;
  [TranscriptionEventType.MODEL_DOWNLOAD_STARTED]: ModelEventPayload;
  [TranscriptionEventType.MODEL_DOWNLOAD_PROGRESS]: ModelEventPayload;
  [TranscriptionEventType.MODEL_DOWNLOADED]: ModelEventPayload;
  [TranscriptionEventType.MODEL_DOWNLOAD_FAILED]: ModelEventPayload;
  [TranscriptionEventType.MODEL_DOWNLOAD_CANCELED]: ModelEventPayload;
  [TranscriptionEventType.MODEL_REMOVED]: ModelEventPayload;
}
export type TranscriptionEventName = T[keyof T];

declare module '../events' {
  interface TranscriptionEvents extends TranscriptionEventPayloads {}
}
