// Audio conversion, the engine binding and model download commands. Their
// records are the native side's; the pages build them.
import { invokeCommand } from '../client';
import { Audio, ModelDownload, Vantor } from '../names';

export interface TranscodeAudioInput {
  sourcePath: string;
  targetPath: string;
  targetFormat: 'wav' | 'mp3';
  sampleRate?: number;
  channels?: number;
}
export interface TranscodeAudioResult {
  targetPath: string;
  bytes: number;
}
export const transcodeAudio = (input: TranscodeAudioInput) =>
  invokeCommand<TranscodeAudioResult>(Audio.TRANSCODE_AUDIO, { input });

export interface VantorProcessResult {
  success: boolean;
  data: string | null;
  diarization: string | null;
  error: string | null;
  errorCode: string | null;
}
export interface VantorStreamResult {
  text: string;
  json: string | null;
  isFinal: boolean;
  isEndpoint: boolean;
  segmentId: number;
}
export type InitConfig = Record<string, unknown> & { backend: 'cpu' | 'vulkan' | 'apple' };
export type StreamCreateConfig = Record<string, unknown> & { backend: 'cpu' | 'vulkan' | 'apple' };
export interface StreamAcceptWaveformInput {
  sampleRate: number;
  samples: number[];
  tryMode: boolean;
}

export const vantorInit = (config: InitConfig) => invokeCommand<string>(Vantor.INIT, { config });
/** The pages pass the audio path only; the key stands at the top level. */
export const vantorProcess = (audioPath: string) => invokeCommand<VantorProcessResult>(Vantor.PROCESS, { audioPath });
export const vantorStop = () => invokeCommand<null>(Vantor.STOP);
export const vantorFinalize = () => invokeCommand<null>(Vantor.FINALIZE);
export const vantorAppendTraceLog = (message: string) => invokeCommand<null>(Vantor.APPEND_TRACE_LOG, { message });
export const vantorStreamCreate = (config: StreamCreateConfig) => invokeCommand<string>(Vantor.STREAM_CREATE, { config });
export const vantorStreamAcceptWaveform = (input: StreamAcceptWaveformInput) =>
  invokeCommand<null>(Vantor.STREAM_ACCEPT_WAVEFORM, { input });
export const vantorStreamProcess = () => invokeCommand<null>(Vantor.STREAM_PROCESS);
export const vantorStreamReset = () => invokeCommand<null>(Vantor.STREAM_RESET);
export const vantorStreamInputFinished = () => invokeCommand<null>(Vantor.STREAM_INPUT_FINISHED);
export const vantorStreamStop = () => invokeCommand<null>(Vantor.STREAM_STOP);
export const vantorStreamDestroy = () => invokeCommand<null>(Vantor.STREAM_DESTROY);
export const vantorStreamGetResult = () => invokeCommand<VantorStreamResult>(Vantor.STREAM_GET_RESULT);
export const vantorStreamGetBufferInfo = () => invokeCommand<Record<string, unknown>>(Vantor.STREAM_GET_BUFFER_INFO);
export const getTranscriptionRuntimeResources = () =>
  invokeCommand<Record<string, unknown>>(Vantor.GET_TRANSCRIPTION_RUNTIME_RESOURCES);

export interface DownloadTranscriptionModelInput {
  modelId: string;
  url: string;
  headers: Record<string, string>;
  downloadName: string;
  archiveSha256?: string | null;
}
export const downloadTranscriptionModel = (input: DownloadTranscriptionModelInput) =>
  invokeCommand<Record<string, unknown>>(ModelDownload.DOWNLOAD, { input });
export const cancelTranscriptionModelDownload = (modelId: string) =>
  invokeCommand<null>(ModelDownload.CANCEL, { input: { modelId } });
export const getTranscriptionModelFileState = (modelId: string) =>
  invokeCommand<Record<string, unknown>>(ModelDownload.GET_FILE_STATE, { input: { modelId } });
