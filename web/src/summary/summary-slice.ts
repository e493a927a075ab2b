// The "summary" slice: every window's projection of the summary snapshot
// and of the visible templates, with the per-file request states.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { SummaryTemplate } from './template-record';
import type { SummaryResultMeta, SummarySnapshot, SummaryTaskSummary } from './summary-types';

export interface SummaryRequestState {
  loading: boolean;
  error?: string;
  scope?: string;
}

export interface TemplateListState {
  templates: SummaryTemplate[];
  templateById: Record<string, SummaryTemplate>;
  listStatus: 'idle' | 'loading' | 'ready' | 'failed';
  listError?: string;
  editRequest: { loading: boolean; error?: string };
}

export interface SummaryState {
  taskByFileId: Record<string, SummaryTaskSummary>;
  resultMetaByFileId: Record<string, SummaryResultMeta>;
  requestByFileId: Record<string, SummaryRequestState>;
  templates: TemplateListState;
  hydratedAt?: number;
}

const initialState: SummaryState = {
  taskByFileId: {},
  resultMetaByFileId: {},
  requestByFileId: {},
  templates: { templates: [], templateById: {}, listStatus: 'idle', editRequest: { loading: false } },
};

export const summarySlice = createSlice({
  name: 'summary',
  initialState,
  reducers: {
    summarySnapshotLoaded(s, a: PayloadAction<SummarySnapshot>) {
      s.taskByFileId = a.payload.taskByFileId;
      s.resultMetaByFileId = a.payload.resultMetaByFileId;
      s.hydratedAt = a.payload.hydratedAt;
    },
    summaryRequestFailed(s, a: PayloadAction<{ fileId: number; error: string }>) {
      s.requestByFileId[a.payload.fileId] = { ...s.requestByFileId[a.payload.fileId], loading: false, error: a.payload.error };
    },
    summaryFileDeleted(s, a: PayloadAction<number>) {
      delete s.taskByFileId[a.payload];
      delete s.resultMetaByFileId[a.payload];
      delete s.requestByFileId[a.payload];
    },
    templateListRequested(s) {
      s.templates.listStatus = 'loading';
    },
    templateListLoaded(s, a: PayloadAction<SummaryTemplate[]>) {
      s.templates.templates = a.payload;
      s.templates.templateById = Object.fromEntries(a.payload.map((t) => [t.id, t]));
      s.templates.listStatus = 'ready';
      delete s.templates.listError;
    },
    templateListFailed(s, a: PayloadAction<string>) {
      s.templates.listStatus = 'failed';
      s.templates.listError = a.payload;
    },
  },
});

export const { summarySnapshotLoaded, summaryRequestFailed, summaryFileDeleted, templateListRequested, templateListLoaded, templateListFailed } =
  summarySlice.actions;

/** The visible templates of the window, with their load state. */
export const selectSummaryTemplateList = (state: { summary: SummaryState }): TemplateListState => state.summary.templates;
