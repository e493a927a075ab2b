// The two capture adapters of the recorder: the same operations over the
// microphone and the system-audio command groups.
import { listenEvent } from './events';
import { Recorder, SystemRecorder } from './names';
import * as rec from './commands/recorder';

export interface AudioDataPayload {
  samples: number[];
  sample_rate: number;
  channels: number;
}
export interface RecordingStatusPayload {
  isRecording: boolean;
  isPaused: boolean;
}

export interface CaptureAdapter {
  checkMicrophoneHardware(): Promise<boolean>;
  checkMicrophonePermission(): Promise<boolean>;
  start(): Promise<null>;
  stop(path: string): Promise<string>;
  pause(): Promise<null>;
  resume(): Promise<null>;
  cancel(): Promise<null>;
  isRecording(): Promise<boolean>;
  isPaused(): Promise<boolean>;
  listenAudioData(handler: (p: AudioDataPayload) => void): Promise<() => void>;
  listenStatusChanged(handler: (p: RecordingStatusPayload) => void): Promise<() => void>;
}

export const microphoneCaptureAdapter: CaptureAdapter = {
  checkMicrophoneHardware: rec.checkMicrophoneHardware,
  checkMicrophonePermission: rec.checkMicrophonePermission,
  start: rec.startRecording,
  stop: rec.stopRecording,
  pause: rec.pauseRecording,
  resume: rec.resumeRecording,
  cancel: rec.cancelRecording,
  isRecording: rec.isRecording,
  isPaused: rec.isPaused,
  listenAudioData: (h) => listenEvent(Recorder.AUDIO_DATA_EVENT, h),
  listenStatusChanged: (h) => listenEvent(Recorder.STATUS_CHANGED_EVENT, h),
};

// The system sound needs no microphone: both checks answer true without a
// native call.
export const systemAudioCaptureAdapter: CaptureAdapter = {
  checkMicrophoneHardware: () => Promise.resolve(true),
  checkMicrophonePermission: () => Promise.resolve(true),
  start: rec.startSystemAudioRecording,
  stop: rec.stopSystemAudioRecording,
  pause: rec.pauseSystemAudioRecording,
  resume: rec.resumeSystemAudioRecording,
  cancel: rec.cancelSystemAudioRecording,
  isRecording: rec.isSystemAudioRecording,
  isPaused: rec.isSystemAudioPaused,
  listenAudioData: (h) => listenEvent(SystemRecorder.AUDIO_DATA_EVENT, h),
  listenStatusChanged: (h) => listenEvent(SystemRecorder.STATUS_CHANGED_EVENT, h),
};
