// The window's application store. Each slice belongs to the part of the
// front end named beside it; the ones whose services are not built yet hold
// an empty state until those services bring their reducers.
import { combineReducers, configureStore, createSlice } from '@reduxjs/toolkit';
import { transferSlice } from '../readmodels/file-list/transfer-slice';
import { setterSlice } from './setter-slice';

const pendingSlice = (name: string) => createSlice({ name, initialState: {} as Record<string, unknown>, reducers: {} }).reducer;

export const rootReducer = combineReducers({
  auth: pendingSlice('auth'), // session and sign-in
  person: pendingSlice('person'), // the signed-in user
  recorder: pendingSlice('recorder'), // the recorder
  transfer: transferSlice.reducer, // the file list read model
  importReadModel: pendingSlice('importReadModel'), // audio import
  transcription: pendingSlice('transcription'), // transcription tasks
  summary: pendingSlice('summary'), // summary tasks and templates
  setter: setterSlice.reducer,
});

export function createAppStore() {
  return configureStore({
    reducer: rootReducer,
    // Domain records and ports pass through actions as they are.
    middleware: (getDefault) => getDefault({ serializableCheck: false }),
  });
}

export type AppStore = ReturnType<typeof createAppStore>;
export type RootState = ReturnType<typeof rootReducer>;
export type AppDispatch = AppStore['dispatch'];
