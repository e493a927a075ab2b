// The summary service of "main-page": resolves the template and mode of a
// summary, freezes the prompt and the transcript with a task, runs the task
// through the adapter of its mode, stores one summary per file with a
// version, edits it, writes AI titles from it, and repairs what an earlier
// run left unfinished. It also carries the template operations.
//
// Guaranteed: creation refusals are replies, never errors; a failed or
// cancelled run leaves the file's earlier summary as it was (it is put back
// when the new one was already written); a task cancelled at sign-out, or
// whose file was deleted, never writes its late reply.
// Not guaranteed: that a task survives the program (start-up repair marks
// it; nothing is re-run).
// Thread rule: a page has one thread; concurrency is interleaved steps.
import { summaryLogLine, type CloudSummaryAdapter, type GenerateAnswer } from '../cloud';
import type { DomainBus, SummaryEvents } from '../events';
import type { FileCapability } from '../files';
import { errorText, logDebug, logInfo, logWarn } from '../native';
import { readLegacySummaryFileParams, removeLegacySummaryFileParams } from '../settings';
import type { LocalAiQueuePort } from '../transcription';
import { assemblePrompt, chooseOutputTemplate } from './prompt-assembly';
import { cleanTitle, processSummaryReply, editedSummary } from './post-process';
import { SummaryEventType, type SummaryTaskEventPayload } from './summary-events';
import type {
  CreateTaskInput,
  GuidePresetSummaryInput,
  ResolveInput,
  ResolveReply,
  SummaryCommandPort,
} from './summary-port';
import { resultMetaOf, type SummaryResultsRepository } from './summary-results-repository';
import type { SummaryTaskPatch, SummaryTasksRepository } from './summary-tasks-repository';
import {
  ACTIVE_SUMMARY_STATUSES,
  SUMMARY_TRIGGERS,
  randomUuid,
  summaryTaskSummaryOf,
  type CreateRefusal,
  type EditReply,
  type PreviousResultKind,
  type PromptSnapshot,
  type PromptSource,
  type ResolvedCreateInput,
  type SummaryCreateReply,
  type SummaryFileParams,
  type SummaryForTitle,
  type SummaryMode,
  type SummaryResult,
  type SummaryResultMeta,
  type SummaryRunReply,
  type SummarySnapshot,
  type SummaryStatus,
  type SummaryTaskRecord,
  type SummaryTaskSummary,
  type SummaryTrigger,
  type TitleCandidate,
  type TranscriptInput,
} from './summary-types';
import { isRecord } from './template-record';
import type { SummaryTemplateService, TemplateInput } from './template-service';
import { translateOutputTemplate } from './template-translation';

/** What a summary adapter does: the cloud's, or one on the device. */
export interface SummaryAdapter {
  generate(input: { transcriptText?: string; systemPromptText: string; userPromptText: string; userId?: number | null }): Promise<GenerateAnswer>;
  generateTitle?(input: { systemPromptText: string; userPromptText: string; userId?: number | null }): Promise<GenerateAnswer>;
}

export interface SummaryRuntime {
  fileCapability?: FileCapability;
  localAiQueuePort?: LocalAiQueuePort;
  cloudAdapter?: CloudSummaryAdapter;
  localAdapter?: SummaryAdapter;
}

export interface SummaryServiceDeps {
  tasks: SummaryTasksRepository;
  results: SummaryResultsRepository;
  templates: SummaryTemplateService;
  bus: DomainBus<SummaryEvents>;
  currentUserId?: () => number | null | undefined;
  now?: () => number;
}

export const LOCAL_ADAPTER_MISSING = 'Local summary adapter has not been configured';
export const CLOUD_ADAPTER_MISSING = 'Cloud summary adapter has not been configured';
const NOT_INITIALIZED = 'Summary runtime has not been initialized';

// The title prompts; the model is asked in Chinese, naming the recording's
// language at the end.
export const TITLE_SYSTEM_PROMPT = '你是一个智能总结助手';
const TITLE_REQUEST = '请为这个智能总结生成一个合适的标题，简单的一句话就行，尽量不要超过20个字，不要带特殊符号，不要换行。';
export const titleUserPrompt = (summary: string, audioLanguagePrompt: string) =>
  ['以下是智能总结的内容：', '', summary, '', TITLE_REQUEST + audioLanguagePrompt].join('\n');

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isPositiveInteger = (v: unknown): v is number => isNumber(v) && Number.isInteger(v) && v > 0;
const invalid = (name: string) => new Error(`Invalid ${name} payload`);
const log = (event: string, fields: Record<string, unknown>) => logInfo(summaryLogLine(event, fields));

export class LocalSummaryService implements SummaryCommandPort {
  private runtime: SummaryRuntime | undefined;
  private readonly cancelledIds = new Set<string>();

  constructor(private readonly deps: SummaryServiceDeps) {}

  async init(runtime?: SummaryRuntime): Promise<void> {
    if (runtime === undefined && this.runtime) return;
    this.runtime = runtime ?? {};
    await this.deps.templates.initDefaultTemplate();
  }

  private rt(): SummaryRuntime {
    if (!this.runtime) throw new Error(NOT_INITIALIZED);
    return this.runtime;
  }
  private now(): number {
    return (this.deps.now ?? Date.now)();
  }
  private userId(): number | undefined {
    return this.deps.currentUserId?.() ?? undefined;
  }

  // ----- events

  private publishTask(type: (typeof SummaryEventType)[keyof typeof SummaryEventType], task: SummaryTaskRecord, changedFields: string[], extra: Partial<SummaryTaskEventPayload> = {}): void {
    const payload: SummaryTaskEventPayload = {
      fileId: task.fileId,
      taskId: task.id,
      mode: task.mode,
      ...(task.initiatorUserId !== undefined ? { initiatorUserId: task.initiatorUserId } : {}),
      status: task.status,
      ...(task.promptSnapshot.audioLanguagePrompt ? { audioLanguagePrompt: task.promptSnapshot.audioLanguagePrompt } : {}),
      changedFields,
      ...(task.errorCode !== undefined ? { errorCode: task.errorCode, reason: task.errorCode } : {}),
      ...extra,
    };
    this.deps.bus.publish(type as never, payload as never, { aggregateId: 'summary:' + task.fileId, version: task.updatedAt });
  }

  // ----- cancellation and failure

  /** Cancelled, or gone with its file. */
  private async isCancelled(taskId: string): Promise<boolean> {
    if (this.cancelledIds.has(taskId)) return true;
    const task = await this.deps.tasks.get(taskId);
    return !task || task.status === 'cancelled';
  }

  private async markCancelled(task: SummaryTaskRecord): Promise<void> {
    this.cancelledIds.add(task.id);
    const now = this.now();
    const updated = await this.deps.tasks.update(task.id, { status: 'cancelled', progress: 0, errorCode: 'cancelled', completedAt: now }, now);
    this.publishTask(SummaryEventType.FAILED, updated, ['status']);
  }

  private async finishCancelled(taskId: string): Promise<SummaryRunReply> {
    const task = await this.deps.tasks.get(taskId);
    if (task && task.status !== 'cancelled') await this.markCancelled(task);
    return { ok: false, taskId, reason: 'cancelled' };
  }

  private async markFailed(task: SummaryTaskRecord, errorCode: string, message?: string, status: SummaryStatus = 'failed'): Promise<void> {
    if (await this.isCancelled(task.id)) return;
    const now = this.now();
    const updated = await this.deps.tasks.update(task.id, { status, errorCode, completedAt: now }, now);
    logWarn(summaryLogLine('task.mark_failed', { taskId: task.id, fileId: task.fileId, errorCode }));
    this.publishTask(SummaryEventType.FAILED, updated, ['status'], message !== undefined ? { message } : {});
  }

  // ----- reads

  async hydrateRuntime(): Promise<SummarySnapshot> {
    this.rt();
    return this.getSummarySnapshot();
  }

  async getSummarySnapshot(): Promise<SummarySnapshot> {
    const taskByFileId: Record<string, SummaryTaskSummary> = {};
    for (const [fileId, task] of await this.deps.tasks.latestByFile()) taskByFileId[fileId] = summaryTaskSummaryOf(task);
    const resultMetaByFileId: Record<string, SummaryResultMeta> = {};
    for (const meta of await this.deps.results.listMeta()) resultMetaByFileId[meta.fileId] = meta;
    return { taskByFileId, resultMetaByFileId, hydratedAt: this.now() };
  }

  searchSummaryIds(keyword: string): Promise<number[]> {
    return this.deps.results.searchFileIds(String(keyword ?? ''));
  }

  loadSummaryDetail(fileId: number): Promise<SummaryResult | undefined> {
    return this.deps.results.get(Number(fileId));
  }

  async getFileSummaryParams(fileIdIn: number): Promise<SummaryFileParams | undefined> {
    const fileId = Number(fileIdIn);
    const row = await this.deps.tasks.getFileParams(fileId);
    if (row) return row;
    const legacy = readLegacySummaryFileParams(fileId);
    if (!legacy) return undefined;
    const saved = await this.deps.tasks.saveFileParams(
      { fileId, mode: legacy.mode, templateId: legacy.templateId, aiTitleEnabled: legacy.aiTitleEnabled, ...(legacy.outputLanguage ? { outputLanguage: legacy.outputLanguage } : {}) },
      legacy.updatedAt,
    );
    removeLegacySummaryFileParams(fileId);
    return saved;
  }

  async saveFileSummaryParams(input: { fileId: number; params: Partial<Omit<SummaryFileParams, 'fileId' | 'updatedAt'>> }): Promise<SummaryFileParams> {
    if (!isRecord(input) || !isNumber(input.fileId) || !isRecord(input.params)) throw invalid('saveFileSummaryParams');
    const p = input.params;
    const current = await this.deps.tasks.getFileParams(input.fileId);
    const outputLanguage = typeof p.outputLanguage === 'string' && p.outputLanguage.trim() !== '' ? p.outputLanguage.trim() : current?.outputLanguage;
    return this.deps.tasks.saveFileParams(
      {
        fileId: input.fileId,
        mode: p.mode === 'local' || p.mode === 'cloud' ? p.mode : (current?.mode ?? 'cloud'),
        templateId: isPositiveInteger(p.templateId) ? p.templateId : (current?.templateId ?? 0),
        aiTitleEnabled: typeof p.aiTitleEnabled === 'boolean' ? p.aiTitleEnabled : (current?.aiTitleEnabled ?? false),
        ...(outputLanguage ? { outputLanguage } : {}),
      },
      this.now(),
    );
  }

  // ----- creation

  async resolveSummaryCreateInput(input: ResolveInput): Promise<ResolveReply> {
    if (!isRecord(input) || !isNumber(input.fileId) || typeof input.effectiveInterfaceLanguage !== 'string') throw invalid('resolveSummaryCreateInput');
    const params = await this.getFileSummaryParams(input.fileId);
    const candidates: Array<[unknown, PromptSource]> = [
      [input.selectedTemplateId, 'selected'],
      [params?.templateId, 'file'],
      [input.defaultTemplateId, 'default'],
    ];
    for (const [id, source] of candidates) {
      if (!isPositiveInteger(id)) continue;
      const template = await this.deps.templates.getSummaryTemplate(id);
      if (!template || template.isDeleted === 1) continue;
      const language = input.effectiveInterfaceLanguage;
      const chosen = chooseOutputTemplate(template, language);
      const modeOf = (v: unknown): SummaryMode | undefined => (v === 'local' || v === 'cloud' ? v : undefined);
      return {
        ok: true,
        mode: modeOf(input.selectedMode) ?? params?.mode ?? modeOf(input.defaultMode) ?? 'cloud',
        aiTitleEnabled: typeof input.aiTitleEnabled === 'boolean' ? input.aiTitleEnabled : (params?.aiTitleEnabled ?? false),
        prompt: {
          effectiveInterfaceLanguage: language,
          templateId: template.id,
          templateTitle: chosen.title,
          systemPromptText: template.systemPromptText,
          promptTemplateContent: chosen.content,
          promptVariant: chosen.variant,
          userPromptLanguage: chosen.language,
          userPromptTemplateText: template.userPromptText,
          outputTemplateSourceLanguage: chosen.language,
          outputTemplateSourceFingerprint: chosen.fingerprint,
          source,
        },
      };
    }
    return { ok: false, reason: 'noAvailableTemplate' };
  }

  private refuse(fileId: number, reason: CreateRefusal, message?: string): SummaryCreateReply {
    log('task.create.refused', { fileId, reason, message });
    return { ok: false, reason, ...(message !== undefined ? { message } : {}) };
  }

  private checkedCreate(input: unknown, name: string, withTrigger: boolean): CreateTaskInput {
    if (!isRecord(input) || !isNumber(input.fileId) || !isRecord(input.resolvedInput) || !isRecord(input.transcriptContent)) throw invalid(name);
    if (withTrigger && !(SUMMARY_TRIGGERS as readonly unknown[]).includes(input.triggerSource)) throw invalid(name);
    const resolved = input.resolvedInput as unknown as ResolvedCreateInput;
    if (!isRecord(resolved.prompt)) throw invalid(name);
    return input as unknown as CreateTaskInput;
  }

  async createSummaryTask(input: CreateTaskInput): Promise<SummaryCreateReply> {
    const checked = this.checkedCreate(input, 'createSummaryTask', true);
    return this.createFromResolved(checked, checked.triggerSource);
  }

  async regenerateSummary(input: Omit<CreateTaskInput, 'triggerSource'>): Promise<SummaryCreateReply> {
    const checked = this.checkedCreate(input, 'regenerateSummary', false);
    return this.createFromResolved(checked, 'regenerate');
  }

  private async createFromResolved(input: Omit<CreateTaskInput, 'triggerSource'>, triggerSource: SummaryTrigger): Promise<SummaryCreateReply> {
    const runtime = this.rt();
    const fileId = input.fileId;
    const { mode, aiTitleEnabled, prompt } = input.resolvedInput;
    log('task.create.start', { fileId, triggerSource, mode, templateId: prompt.templateId });
    if (!(await runtime.fileCapability?.getAudioRef(fileId))) return this.refuse(fileId, 'fileUnavailable');
    const transcript = input.transcriptContent;
    const translated = await translateOutputTemplate(
      {
        templates: this.deps.templates,
        ...(runtime.cloudAdapter ? { translate: (i) => runtime.cloudAdapter!.translateTemplate(i) } : {}),
        userId: this.userId(),
        now: () => this.now(),
      },
      prompt,
      transcript,
    );
    const snapshot = assemblePrompt({
      prompt,
      transcript,
      systemPromptText: prompt.systemPromptText ?? '',
      userPromptText: prompt.userPromptTemplateText ?? '',
      ...(translated ? { translated } : {}),
    });
    return this.storeTask({ fileId, mode: mode === 'local' ? 'local' : 'cloud', aiTitleEnabled: aiTitleEnabled === true, snapshot, transcript, triggerSource });
  }

  async retryTask(fileIdIn: number): Promise<SummaryCreateReply> {
    const runtime = this.rt();
    const fileId = Number(fileIdIn);
    const latest = await this.deps.tasks.latestOfFile(fileId);
    if (!latest) return this.refuse(fileId, 'fileUnavailable');
    log('task.create.start', { fileId, triggerSource: 'regenerate', mode: latest.mode, templateId: latest.templateId, retry: true });
    if (!(await runtime.fileCapability?.getAudioRef(fileId))) return this.refuse(fileId, 'fileUnavailable');
    return this.storeTask({
      fileId,
      mode: latest.mode,
      aiTitleEnabled: latest.aiTitleEnabled,
      snapshot: latest.promptSnapshot,
      transcript: latest.transcriptContent,
      triggerSource: 'regenerate',
    });
  }

  private async storeTask(t: {
    fileId: number;
    mode: SummaryMode;
    aiTitleEnabled: boolean;
    snapshot: PromptSnapshot;
    transcript: TranscriptInput;
    triggerSource: SummaryTrigger;
  }): Promise<SummaryCreateReply> {
    const runtime = this.rt();
    const { fileId, snapshot } = t;
    if (!snapshot.resolvedOutputTemplate?.trim() || !snapshot.systemPromptText?.trim() || !snapshot.userPromptText?.trim())
      return this.refuse(fileId, 'promptUnavailable');
    const transcript = { ...t.transcript, text: (t.transcript.text ?? '').trim() };
    if (Number(transcript.fileId) !== fileId || transcript.text === '') return this.refuse(fileId, 'noTranscript');
    const latest = await this.deps.tasks.latestOfFile(fileId);
    if (latest && ACTIVE_SUMMARY_STATUSES.includes(latest.status)) return this.refuse(fileId, 'taskAlreadyRunning');
    if (t.mode === 'local' && !runtime.localAdapter) return this.refuse(fileId, 'modeUnavailable', LOCAL_ADAPTER_MISSING);
    const previous = await this.deps.results.get(fileId);
    const previousResultKind: PreviousResultKind = !previous ? 'none' : previous.charCount > 0 ? 'completed' : 'empty';
    const now = this.now();
    const userId = this.userId();
    let task = await this.deps.tasks.insert({
      id: `sum-${fileId}-${now}-${randomUuid()}`,
      fileId,
      mode: t.mode,
      templateId: snapshot.templateId ?? 0,
      aiTitleEnabled: t.aiTitleEnabled,
      triggerSource: t.triggerSource,
      ...(userId !== undefined && userId !== null ? { initiatorUserId: userId } : {}),
      status: 'queued',
      params: {
        mode: t.mode,
        aiTitleEnabled: t.aiTitleEnabled,
        templateId: snapshot.templateId ?? 0,
        audioLanguagePrompt: snapshot.audioLanguagePrompt,
        audioLanguageCode: snapshot.audioLanguageCode,
        audioLanguageEnglishName: snapshot.audioLanguageEnglishName,
        fileCreatedDate: snapshot.fileCreatedDate,
        promptTemplateContent: snapshot.promptTemplateContent,
        systemPromptText: snapshot.systemPromptText,
        transcriptGeneratedAt: snapshot.transcriptGeneratedAt,
        userPromptLanguage: snapshot.userPromptLanguage,
        userPromptText: snapshot.userPromptText,
      },
      promptSnapshot: snapshot,
      transcriptContent: transcript,
      progress: 0,
      previousResultKind,
      ...(previous ? { previousResultVersion: previous.resultVersion } : {}),
      createdAt: now,
      updatedAt: now,
    });
    if (t.mode === 'local' && runtime.localAiQueuePort) {
      const queueTaskId = `queue-localSummary-${fileId}-${task.id}-${this.now()}`;
      task = await this.deps.tasks.update(task.id, { queueTaskId }, task.updatedAt);
      const taskId = task.id;
      runtime.localAiQueuePort.enqueue({ queueTaskId, taskType: 'localSummary', run: () => this.executeLocalQueuedTask(taskId) });
    }
    this.publishTask(SummaryEventType.STARTED, task, ['task']);
    this.publishTask(SummaryEventType.TASK_CREATED, task, ['task']);
    if (t.mode === 'cloud') {
      const taskId = task.id;
      void this.execute(taskId).then(
        (reply) => {
          if (reply.ok) return;
          const reason = reply.reason === 'modelMissing' ? 'modeUnavailable' : reply.reason === 'cancelled' ? 'runtimeError' : reply.reason;
          logWarn(summaryLogLine('task.create.cloud.execute.failed', { taskId, reason, message: reply.message }));
        },
        (e) => logWarn(summaryLogLine('task.create.cloud.execute.failed', { taskId, reason: 'runtimeError', message: errorText(e) })),
      );
    }
    log('task.create.finish', { fileId, taskId: task.id, mode: task.mode });
    return { ok: true, task: summaryTaskSummaryOf(task) };
  }

  // ----- a run

  executeLocalQueuedTask(taskId: string): Promise<SummaryRunReply> {
    return this.execute(String(taskId ?? ''));
  }

  private async execute(taskId: string): Promise<SummaryRunReply> {
    const runtime = this.rt();
    const first = await this.deps.tasks.get(taskId);
    if (!first || (await this.isCancelled(taskId))) return this.finishCancelled(taskId);
    const adapter: SummaryAdapter | undefined = first.mode === 'local' ? runtime.localAdapter : runtime.cloudAdapter;
    if (!adapter) {
      if (first.mode === 'local') {
        await this.markFailed(first, 'modelMissing', LOCAL_ADAPTER_MISSING, 'modelMissing');
        return { ok: false, taskId, reason: 'modelMissing', message: LOCAL_ADAPTER_MISSING };
      }
      await this.markFailed(first, 'runtimeError', CLOUD_ADAPTER_MISSING);
      return { ok: false, taskId, reason: 'runtimeError', message: CLOUD_ADAPTER_MISSING };
    }
    const started = this.now();
    const task = await this.deps.tasks.update(taskId, { status: 'summarizing', progress: 0.2, startedAt: started }, started);
    if (await this.isCancelled(taskId)) return this.finishCancelled(taskId);
    const text = (task.transcriptContent.text ?? '').trim();
    if (text === '') {
      await this.markFailed(task, 'noTranscript');
      return { ok: false, taskId, reason: 'noTranscript' };
    }
    if (await this.isCancelled(taskId)) return this.finishCancelled(taskId);

    let previous: SummaryResult | undefined;
    let wrote = false;
    const restore = async () => {
      if (!wrote) return;
      wrote = false;
      if (previous) await this.deps.results.restore(previous);
      else await this.deps.results.delete(task.fileId);
    };
    try {
      const reply = await adapter.generate({
        transcriptText: text,
        systemPromptText: task.promptSnapshot.systemPromptText,
        userPromptText: task.promptSnapshot.userPromptText,
        userId: task.initiatorUserId ?? null,
      });
      if (!reply.ok) {
        if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
        await this.markFailed(task, reply.reason, reply.message);
        return { ok: false, taskId, reason: 'runtimeError', message: reply.message };
      }
      // Kept for both modes: whatever goes wrong after the write puts it back.
      previous = await this.deps.results.get(task.fileId);
      if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
      const processed = processSummaryReply(reply.summaryText, task.fileId);
      const now = this.now();
      const stored = await this.deps.results.replace({
        fileId: task.fileId,
        taskId,
        templateId: task.templateId,
        mode: task.mode,
        promptTitle: task.promptSnapshot.templateTitle ?? '',
        promptSource: task.promptSnapshot.source ?? 'default',
        transcriptResultVersion: task.transcriptContent.resultVersion ?? 0,
        summaryText: processed.summaryText,
        preview: processed.preview,
        charCount: processed.charCount,
        generatedAt: now,
        updatedAt: now,
      });
      wrote = true;
      if (await this.isCancelled(taskId)) {
        await restore();
        return await this.finishCancelled(taskId);
      }
      const completedAt = this.now();
      const done = await this.deps.tasks.update(taskId, { status: processed.status, progress: 1, completedAt }, completedAt);
      if (await this.isCancelled(taskId)) {
        await restore();
        return await this.finishCancelled(taskId);
      }
      wrote = false;
      this.publishTask(processed.status === 'succeeded' ? SummaryEventType.SUCCEEDED : SummaryEventType.EMPTY, done, ['status', 'result'], {
        resultVersion: stored.resultVersion,
      });
      return { ok: true, taskId, status: processed.status, resultVersion: stored.resultVersion };
    } catch (e) {
      const message = errorText(e);
      logWarn(summaryLogLine('task.execute.failed', { taskId, message }));
      try {
        await restore();
      } catch (r) {
        logWarn(summaryLogLine('task.execute.restore_failed', { taskId, message: errorText(r) }));
      }
      if (await this.isCancelled(taskId)) return this.finishCancelled(taskId);
      await this.markFailed(task, message, message);
      return { ok: false, taskId, reason: 'runtimeError', message };
    }
  }

  async cancelTask(taskIdIn: string): Promise<void> {
    const task = await this.deps.tasks.get(String(taskIdIn ?? ''));
    if (!task || task.mode !== 'local' || !ACTIVE_SUMMARY_STATUSES.includes(task.status)) return;
    if (task.queueTaskId) this.runtime?.localAiQueuePort?.removeQueuedTask({ queueTaskId: task.queueTaskId });
    await this.markCancelled(task);
  }

  async stopRuntimeForLogout(_input: { userId?: number | null } = {}): Promise<void> {
    for (const task of await this.deps.tasks.listByStatus(ACTIVE_SUMMARY_STATUSES)) await this.markCancelled(task);
    this.runtime?.localAiQueuePort?.cancelByTaskType({ taskType: 'localSummary' });
  }

  // ----- start-up repair

  async repairInterruptedSummaryTasks(input: { reason: string }): Promise<SummaryTaskSummary[]> {
    if (!isRecord(input) || typeof input.reason !== 'string' || input.reason.trim() === '') throw invalid('repairInterruptedSummaryTasks');
    const reason = input.reason.trim();
    const repaired: SummaryTaskSummary[] = [];
    for (const task of await this.deps.tasks.listByStatus(ACTIVE_SUMMARY_STATUSES)) {
      const summary = await this.deps.results.get(task.fileId);
      let status: SummaryStatus;
      if (task.previousResultKind === 'none') status = 'idle';
      else if (task.previousResultKind === 'completed') status = summary ? 'succeeded' : 'idle';
      else if (task.previousResultKind === 'empty') status = summary ? 'empty' : 'idle';
      else status = !summary ? 'idle' : summary.charCount > 0 ? 'succeeded' : 'empty';
      const now = this.now();
      const patch: SummaryTaskPatch = { status, progress: status === 'idle' ? 0 : 1, errorCode: reason, queueTaskId: null, completedAt: now };
      const updated = await this.deps.tasks.update(task.id, patch, now);
      this.publishTask(SummaryEventType.FAILED, updated, ['repaired'], {
        ...(summary ? { resultVersion: summary.resultVersion } : {}),
        message: reason,
      });
      repaired.push(summaryTaskSummaryOf(updated));
    }
    return repaired;
  }

  // ----- the stored summary

  async editSummary(input: { fileId: number; summaryText: string }): Promise<EditReply> {
    if (!isRecord(input) || !isNumber(input.fileId) || typeof input.summaryText !== 'string') throw invalid('editSummary');
    try {
      const current = await this.deps.results.get(input.fileId);
      if (!current) return { ok: false, reason: 'resultNotFound' };
      const next = editedSummary(input.summaryText);
      if (next.summaryText === '') return { ok: false, reason: 'emptySummary' };
      if (next.summaryText === current.summaryText) return { ok: false, reason: 'unchanged' };
      const stored = await this.deps.results.updateText(input.fileId, next, this.now());
      this.deps.bus.publish(
        SummaryEventType.RESULT_EDITED,
        { fileId: stored.fileId, resultVersion: stored.resultVersion, changedFields: ['summaryText', 'preview', 'charCount'] },
        { aggregateId: 'summary:' + stored.fileId, version: stored.updatedAt },
      );
      return { ok: true, resultVersion: stored.resultVersion };
    } catch (e) {
      return { ok: false, reason: 'runtimeError', message: errorText(e) };
    }
  }

  private publishDeleted(fileId: number): void {
    this.deps.bus.publish(SummaryEventType.DELETED, { fileId, changedFields: ['deleted'] }, { aggregateId: 'summary:' + fileId, version: this.now() });
  }

  async deleteSummary(fileIdIn: number): Promise<void> {
    const fileId = Number(fileIdIn);
    await this.deps.results.delete(fileId);
    this.publishDeleted(fileId);
  }

  async deleteByFileId(fileIdIn: number): Promise<void> {
    const fileId = Number(fileIdIn);
    // A run of a deleted file must not write its reply afterwards.
    for (const task of await this.deps.tasks.listByStatus(ACTIVE_SUMMARY_STATUSES)) {
      if (task.fileId !== fileId) continue;
      this.cancelledIds.add(task.id);
      if (task.queueTaskId) this.runtime?.localAiQueuePort?.removeQueuedTask({ queueTaskId: task.queueTaskId });
    }
    await this.deps.tasks.deleteForFile(fileId);
    await this.deps.results.delete(fileId);
    await this.deps.tasks.deleteFileParams(fileId);
    removeLegacySummaryFileParams(fileId);
    logDebug(`[summary-repo] deleted fileId=${fileId}`);
    this.publishDeleted(fileId);
  }

  async applyGuidePresetSummary(input: GuidePresetSummaryInput): Promise<SummaryResultMeta> {
    if (!isRecord(input) || !isNumber(input.fileId) || typeof input.summaryText !== 'string' || input.mode !== 'cloud')
      throw invalid('applyGuidePresetSummary');
    const runtime = this.rt();
    const text = input.summaryText.trim();
    if (text === '') throw new Error('Guide preset summary content is empty');
    if (!runtime.fileCapability) throw new Error('File not readable: ' + input.fileId);
    await runtime.fileCapability.assertFileReadable(input.fileId);
    const generatedAt = isNumber(input.generatedAt) ? input.generatedAt : this.now();
    const template = await this.deps.templates.getDefaultSummaryTemplate();
    const title = template?.titleEn || template?.title || 'Guide preset summary';
    const processed = processSummaryReply(text, input.fileId);
    const stored = await this.deps.results.replace({
      fileId: input.fileId,
      taskId: `guide-sum-${input.fileId}-${generatedAt}-${randomUuid()}`,
      templateId: template?.id ?? 0,
      mode: 'cloud',
      promptTitle: title,
      promptSource: 'explicit',
      transcriptResultVersion: 0,
      summaryText: processed.summaryText,
      preview: processed.preview,
      charCount: processed.charCount,
      generatedAt,
      updatedAt: generatedAt,
    });
    this.deps.bus.publish(
      SummaryEventType.SUCCEEDED,
      {
        fileId: input.fileId,
        taskId: stored.taskId,
        mode: 'cloud',
        status: 'succeeded',
        resultVersion: stored.resultVersion,
        audioLanguagePrompt: 'English',
        changedFields: ['status', 'result'],
        source: 'guidePreset',
      },
      { aggregateId: 'summary:' + input.fileId, version: stored.updatedAt },
    );
    return resultMetaOf(stored);
  }

  // ----- AI titles

  async generateAiTitleCandidate(input: { fileId: number; summaryText: string; resultVersion: number; audioLanguagePrompt?: string }): Promise<TitleCandidate | undefined> {
    if (!isRecord(input) || !isNumber(input.fileId) || typeof input.summaryText !== 'string' || !isNumber(input.resultVersion))
      throw invalid('generateAiTitleCandidate');
    const adapter = this.runtime?.cloudAdapter;
    const user = this.userId();
    const summary = input.summaryText.trim();
    if (!adapter || user === undefined || user === null || summary === '') return undefined;
    const reply = await adapter.generateTitle({
      systemPromptText: TITLE_SYSTEM_PROMPT,
      userPromptText: titleUserPrompt(summary, typeof input.audioLanguagePrompt === 'string' ? input.audioLanguagePrompt : ''),
      userId: user,
    });
    if (!reply.ok || this.userId() !== user) return undefined;
    const title = cleanTitle(reply.summaryText);
    return title === '' ? undefined : { fileId: input.fileId, resultVersion: input.resultVersion, title };
  }

  async getSummaryForTitle(fileIdIn: number): Promise<SummaryForTitle | undefined> {
    const fileId = Number(fileIdIn);
    const summary = await this.deps.results.get(fileId);
    if (!summary || summary.charCount <= 0) return undefined;
    const latest = await this.deps.tasks.latestOfFile(fileId);
    return { fileId, summaryText: summary.summaryText, audioLanguagePrompt: latest?.promptSnapshot.audioLanguagePrompt ?? '', resultVersion: summary.resultVersion };
  }

  async generateTitleForFile(fileId: number): Promise<TitleCandidate | undefined> {
    const s = await this.getSummaryForTitle(fileId);
    return s ? this.generateAiTitleCandidate(s) : undefined;
  }

  // ----- templates

  listVisibleSummaryTemplates() {
    return this.deps.templates.listVisibleSummaryTemplates();
  }
  getDefaultSummaryTemplate() {
    return this.deps.templates.getDefaultSummaryTemplate();
  }
  getSummaryTemplateForEdit(id: number) {
    return this.deps.templates.getSummaryTemplateForEdit(id);
  }
  createCustomSummaryTemplate(input: TemplateInput) {
    return this.deps.templates.createCustomSummaryTemplate(input);
  }
  updateSummaryTemplate(id: number, input: TemplateInput) {
    return this.deps.templates.updateSummaryTemplate(id, input);
  }
  softDeleteSummaryTemplate(id: number) {
    return this.deps.templates.softDeleteSummaryTemplate(id);
  }
  reorderSummaryTemplates(ids: number[]) {
    return this.deps.templates.reorderSummaryTemplates(ids);
  }
  resetBuiltinSummaryTemplatesToDefault() {
    return this.deps.templates.resetBuiltinSummaryTemplatesToDefault();
  }
  resetBuiltinSummaryTemplate(id: number) {
    return this.deps.templates.resetBuiltinSummaryTemplate(id);
  }
}
