// Transcription: its descriptor, the command port every window uses with
// its records, the domain's events, the settings store and task
// parameters, the languages, the model catalog and the shared local AI
// queue.
export { transcriptionFeature } from './transcription-feature';
export {
  TRANSCRIPTION_CMD_ERROR,
  TranscriptionRequest,
  type Capabilities,
  type GuidePresetTranscriptInput,
  type SpeakerEditReply,
  type SpeakerEditRequest,
  type TranscriptForSummary,
  type TranscriptionCommandPort,
  type TranscriptionSnapshot,
} from './transcription-port';
export {
  TranscriptionEventType,
  type CreateBlockedPayload,
  type ModelEventPayload,
  type ResultEditedPayload,
  type TaskEventPayload,
  type TranscriptionEventPayloads,
} from './transcription-events';
export { anyTranscriptionRunning, RUNNING_STATUSES } from './types';
export type {
  CreateInput,
  CreateReply,
  FileParams,
  RunReply,
  TaskStatus,
  TaskSummary,
  TranscriptionMode,
  TranscriptionParams,
  TriggerSource,
} from './types';
export type { ResultMeta, Transcript } from './results-repository';
export { defaultNameNumber, normalizeSegments, speakerList, type Segment, type Speaker, type SpeakerAliases } from './segments';
export { parseEngineSegments } from './engine-json';
export { TranscriptionSettingsStore, useTranscriptionSettings } from './settings-store';
export { chooseLocalModel, defaultTaskParams, fileTaskParams, interfaceBasedLanguage } from './task-params';
export {
  cloudLanguageCode,
  isSupportedLanguage,
  labelOfCode,
  languageByCode,
  languageLabel,
  languageOptions,
  SUPPORTED_LANGUAGES,
  TRANSCRIPTION_LANGUAGES,
  type LanguageOption,
  type TranscriptionLanguage,
} from './languages';
export { MODEL_CATALOG } from './model-catalog';
export {
  LocalModelMissingError,
  type ModelOption,
  type ModelRow,
  type ResolvedModel,
} from './local-model-service';
export { LocalAiQueue, type LocalAiJob, type LocalAiQueuePort, type LocalAiTaskType } from './local-ai-queue';
export type { CloudApi, CloudBranchHost, CloudTaskInput, CloudTranscriptionBranch } from './cloud-branch';
export { transcriptionSlice, type TranscriptionState } from './transcription-slice';
export { NativeTranscriptionRuntimeResourceError } from './native-adapter';
export { detectEnginePlatform, type EnginePlatform } from './platform';
