// The "recorder" slice: what the home page shows of the recording session,
// mirrored from the recorder port and kept by the panel's own steps.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { RealtimeSnapshot, RealtimeSummary } from '../realtime/realtime-driver';
import type { AudioSourceMode } from '../types';

export type PanelSessionStatus = 'idle' | 'starting' | 'recording' | 'paused' | 'cancelling' | 'completing' | 'error';

export interface RecorderState {
  sessionStatus: PanelSessionStatus;
  sessionError?: string;
  audioSourceMode: AudioSourceMode;
  isOpenRecorder: boolean;
  recordingTime: number;
  isCheckAccessLoading: boolean;
  isMicphoneAccess: boolean;
  realtimeSnapshot?: RealtimeSnapshot;
  lastSessionRealtimeSummary?: RealtimeSummary;
}

const initialState: RecorderState = {
  sessionStatus: 'idle',
  audioSourceMode: 'microphone',
  isOpenRecorder: false,
  recordingTime: 0,
  isCheckAccessLoading: false,
  isMicphoneAccess: true,
};

export const recorderSlice = createSlice({
  name: 'recorder',
  initialState,
  reducers: {
    panelOpened(state) {
      state.isOpenRecorder = true;
    },
    panelClosed(state) {
      state.isOpenRecorder = false;
    },
    sessionStatusMirrored(state, action: PayloadAction<PanelSessionStatus>) {
      state.sessionStatus = action.payload;
      if (action.payload !== 'error') delete state.sessionError;
    },
    audioSourceModeChanged(state, action: PayloadAction<AudioSourceMode>) {
      state.audioSourceMode = action.payload;
    },
    recordingStartRequested(state) {
      state.sessionStatus = 'starting';
      delete state.sessionError;
    },
    recordingStarted(state, action: PayloadAction<AudioSourceMode>) {
      state.audioSourceMode = action.payload;
      delete state.lastSessionRealtimeSummary;
      state.sessionStatus = 'recording';
    },
    recordingPaused(state) {
      state.sessionStatus = 'paused';
    },
    recordingResumed(state) {
      state.sessionStatus = 'recording';
    },
    cancelRequested(state) {
      state.sessionStatus = 'cancelling';
    },
    recordingCancelled(state) {
      delete state.lastSessionRealtimeSummary;
      state.isOpenRecorder = false;
      state.sessionStatus = 'idle';
    },
    completeRequested(state) {
      state.isOpenRecorder = false;
      state.sessionStatus = 'completing';
    },
    recordingCompleted(state) {
      state.sessionStatus = 'idle';
    },
    recorderStepFailed(state, action: PayloadAction<string>) {
      state.sessionError = action.payload;
    },
    recordingTimeTicked(state, action: PayloadAction<number>) {
      state.recordingTime = action.payload;
    },
    microphoneCheckStarted(state) {
      state.isCheckAccessLoading = true;
    },
    microphoneChecked(state, action: PayloadAction<{ access: boolean; error?: string }>) {
      state.isCheckAccessLoading = false;
      state.isMicphoneAccess = action.payload.access;
      if (action.payload.error !== undefined) state.sessionError = action.payload.error;
    },
    realtimeSnapshotReceived(state, action: PayloadAction<RealtimeSnapshot>) {
      state.realtimeSnapshot = action.payload;
    },
    lastSessionSummaryReceived(state, action: PayloadAction<RealtimeSummary | undefined>) {
      if (action.payload) state.lastSessionRealtimeSummary = action.payload;
      else delete state.lastSessionRealtimeSummary;
    },
  },
});

export const recorderActions = recorderSlice.actions;

/** Starting, recording, paused or cancelling. */
export const isRecordingStatus = (s: PanelSessionStatus): boolean =>
  s === 'starting' || s === 'recording' || s === 'paused' || s === 'cancelling';
export const isBusyStatus = (s: PanelSessionStatus): boolean => s === 'starting' || s === 'cancelling' || s === 'completing';
