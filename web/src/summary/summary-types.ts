// The records of the summary domain: tasks, results, the per-file
// parameters, the transcript a task summarises, the prompt frozen with it,
// the resolved create input and the replies.
import type { PromptVariant } from '../db';

export type SummaryMode = 'local' | 'cloud';

export const SUMMARY_STATUSES = ['idle', 'queued', 'summarizing', 'succeeded', 'empty', 'failed', 'cancelled', 'modelMissing'] as const;
export type SummaryStatus = (typeof SUMMARY_STATUSES)[number];
export const ACTIVE_SUMMARY_STATUSES: readonly SummaryStatus[] = ['queued', 'summarizing'];

/** True while a summary of the snapshot is still under way (signing out would lose it). */
export const anySummaryRunning = (taskByFileId: Record<string, { status: SummaryStatus }>): boolean =>
  Object.values(taskByFileId).some((t) => ACTIVE_SUMMARY_STATUSES.includes(t.status));

export const SUMMARY_TRIGGERS = ['auto', 'manual', 'regenerate', 'templateSwitch', 'meetingRecordingCompleted'] as const;
export type SummaryTrigger = (typeof SUMMARY_TRIGGERS)[number];

export type PromptSource = 'selected' | 'file' | 'default' | 'explicit';
export type PreviousResultKind = 'none' | 'completed' | 'empty';

export interface TranscriptSegmentInput {
  id?: string;
  start: number;
  end?: number;
  speaker?: number;
  speakerName?: string;
  text: string;
}

/** The transcript a task summarises, frozen with the task. */
export interface TranscriptInput {
  fileId: number;
  text: string;
  resultVersion: number;
  segments?: TranscriptSegmentInput[];
  audioLanguageCode?: string;
  audioLanguageEnglishName?: string;
  audioLanguagePrompt?: string;
  fileCreatedDate?: string;
  eventDate?: string;
  durationMinutes?: number;
  generatedAt?: number;
}

/** The prompt chosen when the create input is resolved. */
export interface ResolvedPrompt {
  effectiveInterfaceLanguage: string;
  templateId: number;
  templateTitle: string;
  systemPromptText: string;
  promptTemplateContent: string;
  promptVariant: PromptVariant;
  userPromptLanguage: string;
  userPromptTemplateText: string;
  outputTemplateSourceLanguage: string;
  outputTemplateSourceFingerprint: string;
  source: PromptSource;
  // Set once the output template was translated (a retry keeps it).
  resolvedOutputTemplate?: string;
  resolvedOutputLanguage?: string;
}

export interface ResolvedCreateInput {
  mode: SummaryMode;
  aiTitleEnabled: boolean;
  prompt: ResolvedPrompt;
}

/** The exact prompts a task sends, with what they were made from. */
export interface PromptSnapshot {
  effectiveInterfaceLanguage: string;
  systemPromptText: string;
  userPromptTemplateText: string;
  userPromptText: string;
  prompt: string;
  templateId: number;
  templateTitle: string;
  title: string;
  promptTemplateContent: string;
  promptVariant?: PromptVariant;
  userPromptLanguage: string;
  industryName: string;
  audioLanguagePrompt: string;
  audioLanguageCode: string;
  audioLanguageEnglishName: string;
  fileCreatedDate: string;
  eventDate: string;
  durationMinutes?: number;
  transcriptGeneratedAt?: number;
  resolvedOutputTemplate: string;
  resolvedOutputLanguage: string;
  outputTemplateSourceLanguage: string;
  outputTemplateSourceFingerprint: string;
  source: PromptSource;
}

export interface SummaryTaskRecord {
  id: string;
  fileId: number;
  mode: SummaryMode;
  templateId: number;
  aiTitleEnabled: boolean;
  triggerSource: SummaryTrigger;
  initiatorUserId?: number;
  status: SummaryStatus;
  params: Record<string, unknown>;
  promptSnapshot: PromptSnapshot;
  transcriptContent: TranscriptInput;
  queueTaskId?: string;
  progress: number;
  errorCode?: string;
  previousResultKind?: PreviousResultKind;
  previousResultVersion?: number;
  createdAt: number;
  startedAt?: number;
  completedAt?: number;
  updatedAt: number;
}

export type SummaryTaskSummary = {
  id: string;
  fileId: number;
  mode: SummaryMode;
  templateId: number;
  triggerSource: SummaryTrigger;
  initiatorUserId?: number;
  status: SummaryStatus;
  progress: number;
  errorCode?: string;
  updatedAt: number;
};

export const summaryTaskSummaryOf = (t: SummaryTaskRecord): SummaryTaskSummary => ({
  id: t.id,
  fileId: t.fileId,
  mode: t.mode,
  templateId: t.templateId,
  triggerSource: t.triggerSource,
  ...(t.initiatorUserId !== undefined ? { initiatorUserId: t.initiatorUserId } : {}),
  status: t.status,
  progress: t.progress,
  ...(t.errorCode !== undefined ? { errorCode: t.errorCode } : {}),
  updatedAt: t.updatedAt,
});

export type SummaryResultMeta = {
  fileId: number;
  taskId: string;
  templateId: number;
  mode: SummaryMode;
  promptTitle: string;
  preview: string;
  charCount: number;
  resultVersion: number;
  generatedAt: number;
  updatedAt: number;
};

export type SummaryResult = SummaryResultMeta & {
  promptSource: PromptSource;
  transcriptResultVersion: number;
  summaryText: string;
};

export interface SummaryFileParams {
  fileId: number;
  mode: SummaryMode;
  templateId: number;
  aiTitleEnabled: boolean;
  outputLanguage?: string;
  updatedAt: number;
}

export type SummarySnapshot = {
  taskByFileId: Record<string, SummaryTaskSummary>;
  resultMetaByFileId: Record<string, SummaryResultMeta>;
  hydratedAt: number;
};

export type CreateRefusal = 'fileUnavailable' | 'promptUnavailable' | 'noTranscript' | 'taskAlreadyRunning' | 'modeUnavailable';
export type SummaryCreateReply =
  | { ok: true; task: SummaryTaskSummary }
  | { ok: false; reason: CreateRefusal | 'noAvailableTemplate' | 'runtimeError'; message?: string };

export type SummaryRunReply =
  | { ok: true; taskId: string; status: 'succeeded' | 'empty'; resultVersion: number }
  | { ok: false; taskId: string; reason: 'cancelled' | 'runtimeError' | 'noTranscript' | 'modelMissing'; message?: string };

export type EditReply = { ok: true; resultVersion: number } | { ok: false; reason: 'resultNotFound' | 'emptySummary' | 'unchanged' | 'runtimeError'; message?: string };

export interface TitleCandidate {
  fileId: number;
  resultVersion: number;
  title: string;
}

export interface SummaryForTitle {
  fileId: number;
  summaryText: string;
  audioLanguagePrompt: string;
  resultVersion: number;
}

export const randomUuid = (): string => crypto.randomUUID();
