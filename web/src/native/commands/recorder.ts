// The microphone and system-audio recorder commands.
import { invokeCommand } from '../client';
import { Recorder, SystemRecorder } from '../names';

export const checkMicrophonePermission = () => invokeCommand<boolean>(Recorder.CHECK_MICROPHONE_PERMISSION);
export const checkMicrophoneHardware = () => invokeCommand<boolean>(Recorder.CHECK_MICROPHONE_HARDWARE);
export const startRecording = () => invokeCommand<null>(Recorder.START_RECORDING, {});
export const cancelRecording = () => invokeCommand<null>(Recorder.CANCEL_RECORDING, {});
export const pauseRecording = () => invokeCommand<null>(Recorder.PAUSE_RECORDING, {});
export const resumeRecording = () => invokeCommand<null>(Recorder.RESUME_RECORDING, {});
/** Writes the recording as a WAV file at the absolute `path`; answers the path. */
export const stopRecording = (path: string) => invokeCommand<string>(Recorder.STOP_RECORDING, { path });
export const isRecording = () => invokeCommand<boolean>(Recorder.IS_RECORDING);
export const isPaused = () => invokeCommand<boolean>(Recorder.IS_PAUSED);

export const startSystemAudioRecording = () => invokeCommand<null>(SystemRecorder.START, {});
export const cancelSystemAudioRecording = () => invokeCommand<null>(SystemRecorder.CANCEL, {});
export const pauseSystemAudioRecording = () => invokeCommand<null>(SystemRecorder.PAUSE, {});
export const resumeSystemAudioRecording = () => invokeCommand<null>(SystemRecorder.RESUME, {});
export const stopSystemAudioRecording = (path: string) => invokeCommand<string>(SystemRecorder.STOP, { path });
export const isSystemAudioRecording = () => invokeCommand<boolean>(SystemRecorder.IS_RECORDING);
export const isSystemAudioPaused = () => invokeCommand<boolean>(SystemRecorder.IS_PAUSED);
