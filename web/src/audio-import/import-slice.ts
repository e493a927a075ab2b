// The "importReadModel" slice: the imports of this window as their events
// told them, cleared when the window starts.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { ImportTask } from './import-events';

export interface ImportReadModelState {
  tasksById: Record<string, ImportTask>;
  lastTaskId?: string;
}

const initialState: ImportReadModelState = { tasksById: {} };

export const importSlice = createSlice({
  name: 'importReadModel',
  initialState,
  reducers: {
    importStateCleared: () => initialState,
    importTaskChanged(state, action: PayloadAction<ImportTask>) {
      state.tasksById[action.payload.taskId] = action.payload;
      state.lastTaskId = action.payload.taskId;
    },
  },
});

export const importActions = importSlice.actions;
