// The "transcription" slice: every window's projection of the snapshot,
// with the per-file request states and edit drafts the pages keep.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { LocalModelDownloadStatus } from '../settings';
import type { ModelRow } from './local-model-service';
import type { ResultMeta } from './results-repository';
import type { TranscriptionSnapshot } from './transcription-port';
import { TERMINAL_STATUSES, type TaskSummary, type TranscriptionParams } from './types';

export interface FileRequestState {
  loading: boolean;
  error?: string;
  scope?: string;
  params?: TranscriptionParams;
}

export interface TranscriptionState {
  taskByFileId: Record<string, TaskSummary>;
  resultMetaByFileId: Record<string, ResultMeta>;
  lostFileIds: number[];
  localModelDownloadsById: Record<string, ModelRow>;
  localModelDownloadOrder: string[];
  requestByFileId: Record<string, FileRequestState>;
  editDraftBySegmentId: Record<string, { text: string }>;
  localModelDownloadRequest: { loading: boolean; modelId?: string; error?: string };
  hydratedAt?: number;
}

const initialState: TranscriptionState = {
  taskByFileId: {},
  resultMetaByFileId: {},
  lostFileIds: [],
  localModelDownloadsById: {},
  localModelDownloadOrder: [],
  requestByFileId: {},
  editDraftBySegmentId: {},
  localModelDownloadRequest: { loading: false },
};

export interface ModelEventReceived {
  modelId: string;
  status: LocalModelDownloadStatus;
  progress?: number;
  message?: string;
}

export const transcriptionSlice = createSlice({
  name: 'transcription',
  initialState,
  reducers: {
    transcriptionSnapshotLoaded(s, a: PayloadAction<TranscriptionSnapshot>) {
      s.taskByFileId = a.payload.taskByFileId;
      s.resultMetaByFileId = a.payload.resultMetaByFileId;
      s.lostFileIds = a.payload.lostFileIds;
      s.localModelDownloadsById = a.payload.localModelDownloadsById;
      s.localModelDownloadOrder = a.payload.localModelDownloadOrder;
      s.hydratedAt = a.payload.hydratedAt;
    },
    transcriptionRequestFailed(s, a: PayloadAction<{ fileId: number; error: string }>) {
      s.requestByFileId[a.payload.fileId] = { ...s.requestByFileId[a.payload.fileId], loading: false, error: a.payload.error };
    },
    transcriptionFileDeleted(s, a: PayloadAction<number>) {
      const id = a.payload;
      delete s.taskByFileId[id];
      delete s.resultMetaByFileId[id];
      delete s.requestByFileId[id];
      s.lostFileIds = s.lostFileIds.filter((f) => f !== id);
    },
    localModelEventReceived(s, a: PayloadAction<ModelEventReceived>) {
      const { modelId, status, progress, message } = a.payload;
      s.localModelDownloadRequest = {
        loading: status === 'downloading',
        modelId,
        ...(status === 'failed' ? { error: message || modelId || 'failed' } : {}),
      };
      const row = s.localModelDownloadsById[modelId];
      if (!row) return;
      row.status = status;
      if (progress !== undefined) row.progress = progress;
      else if (status === 'notDownloaded') row.progress = 0;
      if (status === 'failed') row.errorMessage = message;
      else delete row.errorMessage;
      if (status === 'notDownloaded') delete row.completedAt;
    },
    transcriptionSignedOut(s) {
      for (const [fileId, task] of Object.entries(s.taskByFileId)) if (!TERMINAL_STATUSES.has(task.status)) delete s.taskByFileId[fileId];
    },
    segmentDraftChanged(s, a: PayloadAction<{ segmentId: string; text: string }>) {
      s.editDraftBySegmentId[a.payload.segmentId] = { text: a.payload.text };
    },
    segmentDraftDiscarded(s, a: PayloadAction<string>) {
      delete s.editDraftBySegmentId[a.payload];
    },
  },
});

export const {
  transcriptionSnapshotLoaded,
  transcriptionRequestFailed,
  transcriptionFileDeleted,
  localModelEventReceived,
  transcriptionSignedOut,
  segmentDraftChanged,
  segmentDraftDiscarded,
} = transcriptionSlice.actions;
