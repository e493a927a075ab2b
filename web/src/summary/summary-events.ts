// The summary domain's events, each with its payload, on the window's
// summary bus (mirrored to the other windows).
import type { SummaryMode, SummaryStatus } from './summary-types';

export const SummaryEventType = {
  STARTED: 'domain:summary-started',
  TASK_CREATED: 'domain:summary-task-created',
  SUCCEEDED: 'domain:summary-succeeded',
  EMPTY: 'domain:summary-empty',
  FAILED: 'domain:summary-failed',
  RESULT_EDITED: 'domain:summary-result-edited',
  DELETED: 'domain:summary-deleted',
  TEMPLATE_CHANGED: 'domain:summary-template-changed',
} as const;

export interface SummaryTaskEventPayload {
  fileId: number;
  taskId: string;
  mode: SummaryMode;
  initiatorUserId?: number;
  status: SummaryStatus;
  resultVersion?: number;
  audioLanguagePrompt?: string;
  changedFields: string[];
  errorCode?: string;
  reason?: string;
  message?: string;
}

/** A summary stored without a task (the guide's sample summary). */
export interface PresetSummaryPayload {
  fileId: number;
  taskId: string;
  mode: 'cloud';
  status: 'succeeded';
  resultVersion: number;
  audioLanguagePrompt: string;
  changedFields: ['status', 'result'];
  source: 'guidePreset';
}

export interface SummaryEditedPayload {
  fileId: number;
  resultVersion: number;
  changedFields: ['summaryText', 'preview', 'charCount'];
}

export interface SummaryDeletedPayload {
  fileId: number;
  changedFields: ['deleted'];
}

export interface TemplateChangedPayload {
  templateId?: number;
  changedFields: string[];
}

export interface SummaryEventPayloads {
  [SummaryEventType.STARTED]: SummaryTaskEventPayload;
  [SummaryEventType.TASK_CREATED]: SummaryTaskEventPayload;
  [SummaryEventType.SUCCEEDED]: SummaryTaskEventPayload | PresetSummaryPayload;
  [SummaryEventType.EMPTY]: SummaryTaskEventPayload;
  [SummaryEventType.FAILED]: SummaryTaskEventPayload;
  [SummaryEventType.RESULT_EDITED]: SummaryEditedPayload;
  [SummaryEventType.DELETED]: SummaryDeletedPayload;
  [SummaryEventType.TEMPLATE_CHANGED]: TemplateChangedPayload;
}

declare module '../events' {
  interface SummaryEvents extends SummaryEventPayloads {}
}
