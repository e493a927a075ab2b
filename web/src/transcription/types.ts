// The records of the transcription domain: task parameters, the task row as
// the program uses it, its summary for snapshots and events, the file's
// remembered parameters, and the replies of task creation and of a run.

export type TranscriptionMode = 'local' | 'cloud';
export type LanguageMode = 'default' | 'manual';

export interface TranscriptionParams {
  mode: TranscriptionMode;
  languageMode: LanguageMode;
  language?: string;
  model: string;
}

export const TASK_STATUSES = [
  'idle',
  'queued',
  'submitting',
  'processing',
  'transcribing',
  'succeeded',
  'empty',
  'failed',
  'lost',
  'cancelled',
] as const;
export type TaskStatus = (typeof TASK_STATUSES)[number];

export const TRIGGER_SOURCES = [
  'recordingCompleted',
  'meetingRecordingCompleted',
  'importCompleted',
  'manualRetranscribe',
  'modeSwitch',
] as const;
export type TriggerSource = (typeof TRIGGER_SOURCES)[number];

export const TERMINAL_STATUSES: ReadonlySet<string> = new Set(['succeeded', 'empty', 'failed', 'lost', 'cancelled']);
export const ACTIVE_LOCAL_STATUSES: readonly TaskStatus[] = ['queued', 'transcribing'];
export const ACTIVE_CLOUD_STATUSES: readonly TaskStatus[] = ['queued', 'submitting', 'processing'];

export interface TaskRecord {
  id: string;
  fileId: number;
  mode: TranscriptionMode;
  triggerSource: TriggerSource;
  initiatorUserId?: number;
  status: TaskStatus;
  params: TranscriptionParams;
  audioDurationMinutes: number;
  serverTaskId?: string;
  queueTaskId?: string;
  progress: number;
  errorCode?: string;
  createdAt: number;
  startedAt?: number;
  completedAt?: number;
  lastPollAt?: number;
  updatedAt: number;
}

export type TaskSummary = {
  id: string;
  fileId: number;
  mode: TranscriptionMode;
  triggerSource: TriggerSource;
  initiatorUserId?: number;
  status: TaskStatus;
  params: TranscriptionParams;
  progress: number;
  errorCode?: string;
  updatedAt: number;
};

export const taskSummaryOf = (t: TaskRecord): TaskSummary => ({
  id: t.id,
  fileId: t.fileId,
  mode: t.mode,
  triggerSource: t.triggerSource,
  ...(t.initiatorUserId !== undefined ? { initiatorUserId: t.initiatorUserId } : {}),
  status: t.status,
  params: t.params,
  progress: t.progress,
  ...(t.errorCode !== undefined ? { errorCode: t.errorCode } : {}),
  updatedAt: t.updatedAt,
});

export interface FileParams {
  fileId: number;
  mode: TranscriptionMode;
  languageMode: LanguageMode;
  language?: string;
  model: string;
  updatedAt: number;
}

export interface CreateInput {
  fileId: number;
  triggerSource?: TriggerSource;
  audioDurationMinutes?: number;
  params: Partial<TranscriptionParams>;
}

export type CreateRefusal = 'fileUnavailable' | 'localModelMissing' | 'runtimeError';
export type CreateReply = { ok: true; task: TaskSummary } | { ok: false; reason: CreateRefusal; message?: string };

export type RunReply =
  | { ok: true; taskId: string; completedAt: number; audioDurationMinutes: number }
  | { ok: false; taskId: string; reason: 'cancelled' | 'fileUnavailable' | 'nativeFailed' };

/** The parameters of a new task, each field in its one form. */
export function normalizeParams(given: Partial<TranscriptionParams> | undefined): TranscriptionParams {
  const mode: TranscriptionMode = given?.mode === 'cloud' ? 'cloud' : 'local';
  const languageMode: LanguageMode = given?.languageMode === 'manual' ? 'manual' : 'default';
  const language = typeof given?.language === 'string' ? given.language.trim() : '';
  const model = typeof given?.model === 'string' ? given.model.trim() : '';
  return {
    mode,
    languageMode,
    ...(languageMode === 'manual' && language !== '' ? { language } : {}),
    model: mode === 'cloud' ? '' : model,
  };
}

/** A random version-4 UUID. */
export const randomUuid = (): string => crypto.randomUUID();

/** The statuses of a transcription still under way (signing out would lose it). */
export const RUNNING_STATUSES: readonly TaskStatus[] = ['queued', 'submitting', 'processing', 'transcribing'];

export const anyTranscriptionRunning = (taskByFileId: Record<string, { status: TaskStatus }>): boolean =>
  Object.values(taskByFileId).some((t) => RUNNING_STATUSES.includes(t.status));
