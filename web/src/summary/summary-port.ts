// The summary command port: the same operations in every window; the
// service in "main-page", a window-bridge proxy elsewhere. It carries the
// template operations too.
import type { SummaryTemplate } from './template-record';
import type { TemplateInput } from './template-service';
import type {
  EditReply,
  ResolvedCreateInput,
  SummaryCreateReply,
  SummaryFileParams,
  SummaryForTitle,
  SummaryMode,
  SummaryResult,
  SummaryResultMeta,
  SummaryRunReply,
  SummarySnapshot,
  SummaryTaskSummary,
  SummaryTrigger,
  TitleCandidate,
  TranscriptInput,
} from './summary-types';

export const SUMMARY_CMD_ERROR = 'SUMMARY_CMD_ERROR';

export const SummaryRequest = {
  INIT: 'summary:init',
  HYDRATE_RUNTIME: 'summary:hydrate-runtime',
  GET_SNAPSHOT: 'summary:get-snapshot',
  SEARCH_SUMMARY_IDS: 'summary:search-summary-ids',
  LOAD_DETAIL: 'summary:load-detail',
  GET_FILE_PARAMS: 'summary:get-file-params',
  SAVE_FILE_PARAMS: 'summary:save-file-params',
  RESOLVE_CREATE_INPUT: 'summary:resolve-create-input',
  REPAIR_INTERRUPTED_TASKS: 'summary:repair-interrupted-tasks',
  CREATE_TASK: 'summary:create-task',
  REGENERATE: 'summary:regenerate',
  APPLY_GUIDE_PRESET_SUMMARY: 'summary:apply-guide-preset-summary',
  RETRY_TASK: 'summary:retry-task',
  EDIT_SUMMARY: 'summary:edit-summary',
  CANCEL_TASK: 'summary:cancel-task',
  DELETE: 'summary:delete',
  DELETE_BY_FILE_ID: 'summary:delete-by-file-id',
  GENERATE_AI_TITLE_CANDIDATE: 'summary:generate-ai-title-candidate',
  GET_SUMMARY_FOR_TITLE: 'summary:get-summary-for-title',
  GENERATE_TITLE_FOR_FILE: 'summary:generate-title-for-file',
  EXECUTE_LOCAL_QUEUED_TASK: 'summary:execute-local-queued-task',
  STOP_RUNTIME_FOR_LOGOUT: 'summary:stop-runtime-for-logout',
  LIST_VISIBLE_TEMPLATES: 'summary:list-visible-templates',
  GET_DEFAULT_TEMPLATE: 'summary:get-default-template',
  GET_TEMPLATE_FOR_EDIT: 'summary:get-template-for-edit',
  CREATE_TEMPLATE: 'summary:create-template',
  UPDATE_TEMPLATE: 'summary:update-template',
  SOFT_DELETE_TEMPLATE: 'summary:soft-delete-template',
  REORDER_TEMPLATES: 'summary:reorder-templates',
  RESET_BUILTIN_TEMPLATES: 'summary:reset-builtin-templates',
  RESET_BUILTIN_TEMPLATE: 'summary:reset-builtin-template',
} as const;

export interface ResolveInput {
  fileId: number;
  effectiveInterfaceLanguage: string;
  selectedTemplateId?: number;
  selectedMode?: SummaryMode;
  defaultMode?: SummaryMode;
  defaultTemplateId?: number | null;
  aiTitleEnabled?: boolean;
  audioLanguageCode?: string;
}

export type ResolveReply = ({ ok: true } & ResolvedCreateInput) | { ok: false; reason: 'noAvailableTemplate' };

export interface CreateTaskInput {
  fileId: number;
  triggerSource: SummaryTrigger;
  resolvedInput: ResolvedCreateInput;
  transcriptContent: TranscriptInput;
}

export interface GuidePresetSummaryInput {
  fileId: number;
  summaryText: string;
  mode: 'cloud';
  generatedAt?: number;
}

export interface TemplateCommands {
  listVisibleSummaryTemplates(): Promise<SummaryTemplate[]>;
  getDefaultSummaryTemplate(): Promise<SummaryTemplate | undefined>;
  getSummaryTemplateForEdit(id: number): Promise<SummaryTemplate | undefined>;
  createCustomSummaryTemplate(input: TemplateInput): Promise<{ templateId: number; defaultTemplateId: number }>;
  updateSummaryTemplate(id: number, input: TemplateInput): Promise<void>;
  softDeleteSummaryTemplate(id: number): Promise<{ defaultTemplateCleared: boolean }>;
  reorderSummaryTemplates(ids: number[]): Promise<{ defaultTemplateId: number | null }>;
  resetBuiltinSummaryTemplatesToDefault(): Promise<{ defaultTemplateId: number }>;
  resetBuiltinSummaryTemplate(id: number): Promise<void>;
}

export interface SummaryCommandPort extends TemplateCommands {
  init(runtime?: unknown): Promise<void>;
  hydrateRuntime(): Promise<SummarySnapshot>;
  getSummarySnapshot(): Promise<SummarySnapshot>;
  searchSummaryIds(keyword: string): Promise<number[]>;
  loadSummaryDetail(fileId: number): Promise<SummaryResult | undefined>;
  getFileSummaryParams(fileId: number): Promise<SummaryFileParams | undefined>;
  saveFileSummaryParams(input: { fileId: number; params: Partial<Omit<SummaryFileParams, 'fileId' | 'updatedAt'>> }): Promise<SummaryFileParams>;
  resolveSummaryCreateInput(input: ResolveInput): Promise<ResolveReply>;
  repairInterruptedSummaryTasks(input: { reason: string }): Promise<SummaryTaskSummary[]>;
  createSummaryTask(input: CreateTaskInput): Promise<SummaryCreateReply>;
  regenerateSummary(input: Omit<CreateTaskInput, 'triggerSource'>): Promise<SummaryCreateReply>;
  applyGuidePresetSummary(input: GuidePresetSummaryInput): Promise<SummaryResultMeta>;
  retryTask(fileId: number): Promise<SummaryCreateReply>;
  editSummary(input: { fileId: number; summaryText: string }): Promise<EditReply>;
  cancelTask(taskId: string): Promise<void>;
  deleteSummary(fileId: number): Promise<void>;
  deleteByFileId(fileId: number): Promise<void>;
  generateAiTitleCandidate(input: { fileId: number; summaryText: string; resultVersion: number; audioLanguagePrompt?: string }): Promise<TitleCandidate | undefined>;
  getSummaryForTitle(fileId: number): Promise<SummaryForTitle | undefined>;
  generateTitleForFile(fileId: number): Promise<TitleCandidate | undefined>;
  executeLocalQueuedTask(taskId: string): Promise<SummaryRunReply>;
  stopRuntimeForLogout(input: { userId?: number | null }): Promise<void>;
}
