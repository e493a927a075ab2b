// The "transfer" slice: the window's file list.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { DEFAULT_SORT_OPTION, type SortOption } from '../../settings';
import { guideProjectionOf, type FileListItem } from './projection';
import type { GuideState } from './snapshots';

export interface TransferState {
  fileListItems: FileListItem[];
  fileListSortOption: SortOption;
  isFileListHydrated: boolean;
  transferRequestId: string;
}

const initialState: TransferState = {
  fileListItems: [],
  fileListSortOption: { ...DEFAULT_SORT_OPTION },
  isFileListHydrated: false,
  transferRequestId: '',
};

export const transferSlice = createSlice({
  name: 'transfer',
  initialState,
  reducers: {
    // `keep`: files written by projections newer than this load, whose
    // current items stay as they are (or stay absent).
    hydrateFileList(state, action: PayloadAction<{ items: FileListItem[]; sortOption: SortOption; keep?: number[] }>) {
      const keep = new Set(action.payload.keep ?? []);
      const kept = state.fileListItems.filter((i) => keep.has(i.file.id));
      state.fileListItems = [...kept, ...action.payload.items.filter((i) => !keep.has(i.file.id))];
      state.fileListSortOption = action.payload.sortOption;
      state.isFileListHydrated = true;
    },
    upsertFileListItem(state, action: PayloadAction<FileListItem>) {
      const at = state.fileListItems.findIndex((i) => i.file.id === action.payload.file.id);
      if (at >= 0) state.fileListItems[at] = action.payload;
      else state.fileListItems.unshift(action.payload);
    },
    applyGuidePresetStateToFileList(state, action: PayloadAction<{ fileId: number; guideState: GuideState }>) {
      const item = state.fileListItems.find((i) => i.file.id === action.payload.fileId);
      if (!item) return;
      const guide = guideProjectionOf(item.file, action.payload.guideState);
      if (guide) item.guide = guide;
      else delete item.guide;
    },
    removeFileListItem(state, action: PayloadAction<number>) {
      state.fileListItems = state.fileListItems.filter((i) => i.file.id !== action.payload);
    },
    clearFileList(state) {
      state.fileListItems = [];
      state.isFileListHydrated = false;
    },
    setFileListSortOption(state, action: PayloadAction<SortOption>) {
      state.fileListSortOption = action.payload;
    },
    setTransferRequestId(state, action: PayloadAction<string>) {
      state.transferRequestId = action.payload;
    },
  },
});

export const {
  hydrateFileList,
  upsertFileListItem,
  applyGuidePresetStateToFileList,
  removeFileListItem,
  clearFileList,
  setFileListSortOption,
  setTransferRequestId,
} = transferSlice.actions;
