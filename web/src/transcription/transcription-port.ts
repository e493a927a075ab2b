// The transcription command port: the same operations in every window;
// the service in "main-page", a window-bridge proxy elsewhere.
import type { AuthRecovery } from '../account';
import type { ModelRow, ModelOption } from './local-model-service';
import type { ResultMeta, Transcript } from './results-repository';
import type { Segment } from './segments';
import type { LanguageOption } from './languages';
import type { CreateInput, CreateReply, FileParams, RunReply, TaskSummary, TranscriptionParams } from './types';

export const TRANSCRIPTION_CMD_ERROR = 'TRANSCRIPTION_CMD_ERROR';

export const TranscriptionRequest = {
  INIT: 'transcription:init',
  HYDRATE_RUNTIME: 'transcription:hydrate-runtime',
  GET_SNAPSHOT: 'transcription:get-snapshot',
  HYDRATE_FILE: 'transcription:hydrate-file',
  GET_FILE_PARAMS: 'transcription:get-file-params',
  SAVE_FILE_PARAMS: 'transcription:save-file-params',
  LIST_CAPABILITIES: 'transcription:list-capabilities',
  LIST_DOWNLOADABLE_LOCAL_MODELS: 'transcription:list-downloadable-local-models',
  DOWNLOAD_LOCAL_MODEL: 'transcription:download-local-model',
  CANCEL_LOCAL_MODEL_DOWNLOAD: 'transcription:cancel-local-model-download',
  REMOVE_DOWNLOADED_LOCAL_MODEL: 'transcription:remove-downloaded-local-model',
  CREATE_FROM_RECORDING: 'transcription:create-from-recording',
  CREATE_FROM_IMPORT: 'transcription:create-from-import',
  RETRANSCRIBE: 'transcription:retranscribe',
  APPLY_GUIDE_PRESET_TRANSCRIPT: 'transcription:apply-guide-preset-transcript',
  RETRY_TASK: 'transcription:retry-task',
  EXECUTE_LOCAL_QUEUED_TASK: 'transcription:execute-local-queued-task',
  CANCEL_QUEUED_TASK: 'transcription:cancel-queued-task',
  STOP_RUNTIME_FOR_LOGOUT: 'transcription:stop-runtime-for-logout',
  EDIT_SEGMENT: 'transcription:edit-segment',
  EDIT_SEGMENT_SPEAKER: 'transcription:edit-segment-speaker',
  RENAME_SPEAKER: 'transcription:rename-speaker',
  GET_TRANSCRIPT_FOR_SUMMARY: 'transcription:get-transcript-for-summary',
  SEARCH_TEXT_IDS: 'transcription:search-text-ids',
} as const;

export type TranscriptionSnapshot = {
  taskByFileId: Record<string, TaskSummary>;
  resultMetaByFileId: Record<string, ResultMeta>;
  lostFileIds: number[];
  localModelDownloadOrder: string[];
  localModelDownloadsById: Record<string, ModelRow>;
  hydratedAt: number;
};

export interface Capabilities {
  local: { available: boolean; unavailableReason?: 'nativeAdapterUnavailable'; models: ModelOption[]; languages: LanguageOption[] };
  cloud: { available: boolean; unavailableReason?: 'cloudApiUnavailable'; models: []; languages: LanguageOption[] };
}

export interface GuidePresetTranscriptInput {
  fileId: number;
  segments: Partial<Segment>[];
  language?: string;
  generatedAt?: number;
}

export interface SpeakerEditRequest {
  fileId: number;
  segmentId: string;
  sourceSpeaker: number;
  targetName: string;
  replaceAll: boolean;
}
export type SpeakerEditReply = { ok: true; resultVersion: number } | { ok: false; reason: string; message?: string };

export interface TranscriptForSummary {
  fileId: number;
  text: string;
  resultVersion: number;
}

export interface TranscriptionCommandPort {
  init(runtime?: unknown): Promise<void>;
  hydrateRuntime(input: { authRecovery?: AuthRecovery }): Promise<TranscriptionSnapshot>;
  getTranscriptionSnapshot(): Promise<TranscriptionSnapshot>;
  hydrateFile(input: number | { fileId: number; resultVersion?: number }): Promise<Transcript | undefined>;
  getFileParams(fileId: number): Promise<FileParams | undefined>;
  saveFileParams(input: { fileId: number; params: TranscriptionParams }): Promise<FileParams>;
  listCapabilities(input?: { effectiveInterfaceLanguage?: string }): Promise<Capabilities>;
  listDownloadableLocalModels(input?: { effectiveInterfaceLanguage?: string }): Promise<ModelRow[]>;
  downloadLocalModel(input: { modelId: string }): Promise<void>;
  cancelLocalModelDownload(input: { modelId: string }): Promise<void>;
  removeDownloadedLocalModel(input: { modelId: string; inUseModelIds?: string[] }): Promise<void>;
  createFromRecording(input: CreateInput): Promise<CreateReply>;
  createFromImport(input: CreateInput): Promise<CreateReply>;
  retranscribe(input: CreateInput): Promise<CreateReply>;
  applyGuidePresetTranscript(input: GuidePresetTranscriptInput): Promise<ResultMeta>;
  retryTask(fileId: number): Promise<CreateReply>;
  executeLocalQueuedTask(taskId: string): Promise<RunReply>;
  cancelQueuedTask(taskId: string): Promise<void>;
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<void>;
  editSegment(input: { fileId: number; segmentId: string; text: string }): Promise<void>;
  editSegmentSpeaker(input: SpeakerEditRequest): Promise<SpeakerEditReply>;
  renameSpeaker(input: { fileId: number; speaker: number; speakerName: string }): Promise<void>;
  getTranscriptForSummary(fileId: number): Promise<TranscriptForSummary | undefined>;
  searchTextIds(keyword: string): Promise<number[]>;
  deleteForFile(fileId: number): Promise<void>;
}
