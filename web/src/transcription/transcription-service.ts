// The transcription service of "main-page": creates tasks, runs local ones
// one at a time through the local AI queue, stores their transcripts,
// announces every change on the transcription bus, repairs what an earlier
// run left unfinished, and edits stored transcripts.
//
// Guaranteed: a run re-checks cancellation after each awaited step and
// puts the file's earlier transcript back when it finds the task cancelled
// or failing after its own was written; "vantor_stop" is sent only while
// the engine runs the task being stopped; a run error never escapes the
// job. Creation refusals are replies, never errors.
// Not guaranteed: that a task survives the program (start-up repair marks
// it; nothing is re-queued).
// Thread rule: a page has one thread; concurrency is interleaved steps.
import type { AuthRecovery } from '../account';
import type { FileCapability } from '../files';
import type { DomainBus, TranscriptionEvents } from '../events';
import { errorText, logDebug, logInfo, logWarn } from '../native';
import { readLegacyTranscriptionFileParams, removeLegacyTranscriptionFileParams } from '../settings';
import { prepareFileAudio, type AudioFormatAdapter } from './audio-format-adapter';
import type { CloudApi, CloudBranchHost, CloudTranscriptionBranch, TaskEventType } from './cloud-branch';
import { languageOptions } from './languages';
import type { LocalAiQueuePort } from './local-ai-queue';
import { LocalModelMissingError, type LocalModelService } from './local-model-service';
import {
  NativeTranscriptionRuntimeResourceError,
  NativeTranscriptionStoppedError,
  type NativeTranscriptionAdapter,
} from './native-adapter';
import type { ResultMeta, Transcript, TranscriptionResultsRepository } from './results-repository';
import { collapseText, normalizeSegments, resultStatusOf, transcriptStats } from './segments';
import { editSpeaker } from './speaker-edit';
import type { TaskPatch, TranscriptionTasksRepository } from './tasks-repository';
import { TranscriptionEventType, type TaskEventPayload } from './transcription-events';
import type {
  Capabilities,
  GuidePresetTranscriptInput,
  SpeakerEditReply,
  SpeakerEditRequest,
  TranscriptForSummary,
  TranscriptionCommandPort,
  TranscriptionSnapshot,
} from './transcription-port';
import {
  ACTIVE_CLOUD_STATUSES,
  ACTIVE_LOCAL_STATUSES,
  normalizeParams,
  randomUuid,
  taskSummaryOf,
  TRIGGER_SOURCES,
  type CreateInput,
  type CreateRefusal,
  type CreateReply,
  type FileParams,
  type RunReply,
  type TaskRecord,
  type TaskSummary,
  type TranscriptionParams,
  type TriggerSource,
} from './types';

export interface TranscriptionRuntime {
  fileCapability?: FileCapability;
  localAiQueuePort?: LocalAiQueuePort;
  audioFormatAdapter?: AudioFormatAdapter;
  nativeAdapter?: NativeTranscriptionAdapter;
  cloudApi?: CloudApi;
}

export interface TranscriptionServiceDeps {
  tasks: TranscriptionTasksRepository;
  results: TranscriptionResultsRepository;
  models: LocalModelService;
  bus: DomainBus<TranscriptionEvents>;
  currentUserId?: () => number | null | undefined;
}

const NOT_INITIALIZED = 'Transcription runtime has not been initialized';
const CLOUD_MISSING = 'Cloud transcription adapter has not been configured';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const invalid = (name: string) => new Error(`Invalid ${name} payload`);

function checkedCreateInput(input: unknown, name: string): CreateInput {
  if (!isRecord(input) || !isNumber(input.fileId) || !isRecord(input.params)) throw invalid(name);
  if (input.triggerSource !== undefined && !(TRIGGER_SOURCES as readonly unknown[]).includes(input.triggerSource)) throw invalid(name);
  if (input.audioDurationMinutes !== undefined && typeof input.audioDurationMinutes !== 'number') throw invalid(name);
  return input as unknown as CreateInput;
}

function checkedModelInput(input: unknown, name: string): { modelId: string } {
  if (!isRecord(input) || typeof input.modelId !== 'string') throw invalid(name);
  return input as { modelId: string };
}

export class LocalTranscriptionService implements TranscriptionCommandPort {
  private runtime: TranscriptionRuntime | undefined;
  private cloud: CloudTranscriptionBranch | undefined;
  private readonly cancelledIds = new Set<string>();
  // The task whose audio the engine is transcribing, if any.
  private engineTaskId: string | undefined;
  private localRepaired = false;

  constructor(private readonly deps: TranscriptionServiceDeps) {}

  /** Takes the collaborators once; a later call without them (a read
   *  model's start) keeps them. */
  async init(runtime?: TranscriptionRuntime): Promise<void> {
    if (runtime === undefined && this.runtime) return;
    this.runtime = runtime ?? {};
    this.cloud = this.runtime.cloudApi?.createBranch(this.cloudHost());
  }

  private rt(): TranscriptionRuntime {
    if (!this.runtime) throw new Error(NOT_INITIALIZED);
    return this.runtime;
  }

  // ----- events

  private publishTask(type: TaskEventType, task: TaskRecord, changedFields: string[], extra: Partial<TaskEventPayload> = {}): void {
    const payload: TaskEventPayload = {
      fileId: task.fileId,
      taskId: task.id,
      mode: task.mode,
      ...(task.initiatorUserId !== undefined ? { initiatorUserId: task.initiatorUserId } : {}),
      status: task.status,
      triggerSource: task.triggerSource,
      changedFields,
      ...(task.errorCode !== undefined ? { errorCode: task.errorCode } : {}),
      ...extra,
    };
    this.deps.bus.publish(type, payload, { aggregateId: 'transcription:' + task.fileId, version: task.updatedAt });
  }

  private block(fileId: number, reason: CreateRefusal, message?: string): CreateReply {
    logWarn(`[transcription] create blocked fileId=${fileId} reason=${reason} message=${message ?? ''}`);
    this.deps.bus.publish(
      TranscriptionEventType.CREATE_BLOCKED,
      { errorCode: reason, fileId, ...(message !== undefined ? { message } : {}), reason, status: 'failed' },
      { aggregateId: 'transcription:' + fileId, version: Date.now() },
    );
    return { ok: false, reason, ...(message !== undefined ? { message } : {}) };
  }

  private async fileTitle(fileId: number): Promise<string | undefined> {
    try {
      return (await this.runtime?.fileCapability?.getAudioRef(fileId))?.title;
    } catch {
      return undefined;
    }
  }

  // ----- cancellation and failure

  private async isCancelled(taskId: string): Promise<boolean> {
    if (this.cancelledIds.has(taskId)) return true;
    return (await this.deps.tasks.get(taskId))?.status === 'cancelled';
  }

  private async markCancelled(task: TaskRecord): Promise<void> {
    this.cancelledIds.add(task.id);
    const now = Date.now();
    const updated = await this.deps.tasks.update(task.id, { status: 'cancelled', errorCode: 'cancelled', completedAt: now }, now);
    this.publishTask(TranscriptionEventType.FAILED, updated, ['status']);
  }

  private async finishCancelled(taskId: string): Promise<RunReply> {
    const task = await this.deps.tasks.get(taskId);
    if (task && task.status !== 'cancelled') await this.markCancelled(task);
    return { ok: false, taskId, reason: 'cancelled' };
  }

  private async markFailed(task: TaskRecord, errorCode: string, message?: string): Promise<void> {
    if (await this.isCancelled(task.id)) return;
    const now = Date.now();
    const updated = await this.deps.tasks.update(task.id, { status: 'failed', errorCode, completedAt: now }, now);
    logWarn(`[transcription] mark failed taskId=${task.id} fileId=${task.fileId} errorCode=${errorCode}`);
    this.publishTask(TranscriptionEventType.FAILED, updated, ['status'], message !== undefined ? { message } : {});
  }

  /** Asks the engine to stop, only while it runs this task. */
  private async stopEngineFor(taskId: string, failureLine: string): Promise<void> {
    const native = this.runtime?.nativeAdapter;
    if (!native || this.engineTaskId !== taskId) return;
    try {
      await native.stop();
    } catch (e) {
      logWarn(failureLine + ' ' + errorText(e));
    }
  }

  // ----- creation

  private newTaskId(fileId: number, now: number): string {
    return `tr-${fileId}-${now}-${randomUuid()}`;
  }

  private async createTask(input: CreateInput, triggerSource: TriggerSource): Promise<CreateReply> {
    const runtime = this.rt();
    const params = normalizeParams(input.params);
    const fileId = Number(input.fileId);
    const ref = await runtime.fileCapability?.getAudioRef(fileId);
    logInfo(
      `[transcription] createTask start fileId=${fileId} trigger=${triggerSource} requestedMode=${input.params?.mode} resolvedMode=${params.mode} languageMode=${params.languageMode} language=${params.language ?? ''} model=${params.model} hasFileUrl=${!!ref?.url}`,
    );
    if (!ref?.url) return this.block(fileId, 'fileUnavailable');
    const userId = this.deps.currentUserId?.() ?? undefined;
    const minutes = isNumber(input.audioDurationMinutes) && input.audioDurationMinutes > 0
      ? input.audioDurationMinutes
      : ref.duration > 0 ? ref.duration / 60 : 0;
    if (params.mode === 'cloud') {
      if (!this.cloud) return this.block(fileId, 'runtimeError', CLOUD_MISSING);
      return this.cloud.createAcceptedCloudTask({
        fileId,
        triggerSource,
        params,
        audioDurationMinutes: minutes,
        audioRef: ref,
        ...(userId !== undefined && userId !== null ? { userId } : {}),
      });
    }
    if (params.model === '' || !(await this.deps.models.isDownloadedModelId(params.model)))
      return this.block(fileId, 'localModelMissing');
    await this.saveFileParams({ fileId, params });
    const now = Date.now();
    let task = await this.deps.tasks.insert({
      id: this.newTaskId(fileId, now),
      fileId,
      mode: 'local',
      triggerSource,
      ...(userId !== undefined && userId !== null ? { initiatorUserId: userId } : {}),
      status: 'queued',
      params,
      audioDurationMinutes: minutes,
      progress: 0,
      createdAt: now,
      updatedAt: now,
    });
    const queue = runtime.localAiQueuePort;
    if (queue) {
      const queueTaskId = `queue-localTranscription-${fileId}-${task.id}-${Date.now()}`;
      task = await this.deps.tasks.update(task.id, { queueTaskId });
      const taskId = task.id;
      queue.enqueue({
        queueTaskId,
        taskType: 'localTranscription',
        run: async () => {
          const reply = await this.executeLocalQueuedTask(taskId);
          logInfo(`[transcription] local queued task finished ${JSON.stringify(reply)}`);
        },
      });
    } else {
      logWarn(`[transcription] local task created without local AI queue fileId=${fileId} taskId=${task.id}`);
    }
    this.publishTask(TranscriptionEventType.TASK_CREATED, task, ['task'], { createdAt: task.createdAt });
    return { ok: true, task: taskSummaryOf(task) };
  }

  async createFromRecording(input: CreateInput): Promise<CreateReply> {
    const checked = checkedCreateInput(input, 'createFromRecording');
    return this.createTask(checked, checked.triggerSource ?? 'recordingCompleted');
  }

  async createFromImport(input: CreateInput): Promise<CreateReply> {
    return this.createTask(checkedCreateInput(input, 'createFromImport'), 'importCompleted');
  }

  async retranscribe(input: CreateInput): Promise<CreateReply> {
    const checked = checkedCreateInput(input, 'retranscribe');
    return this.createTask(checked, checked.triggerSource ?? 'manualRetranscribe');
  }

  async retryTask(fileIdIn: number): Promise<CreateReply> {
    const fileId = Number(fileIdIn);
    const current = await this.deps.tasks.currentOfFile(fileId);
    if (!current) return { ok: false, reason: 'fileUnavailable' };
    return this.createTask(
      { fileId, triggerSource: 'manualRetranscribe', params: current.params, audioDurationMinutes: current.audioDurationMinutes },
      'manualRetranscribe',
    );
  }

  // ----- a local run

  async executeLocalQueuedTask(taskIdIn: string): Promise<RunReply> {
    const taskId = String(taskIdIn ?? '');
    const runtime = this.rt();
    const first = await this.deps.tasks.get(taskId);
    if (!first || first.status === 'cancelled') return this.finishCancelled(taskId);
    const ref = await runtime.fileCapability?.getAudioRef(first.fileId);
    if (await this.isCancelled(taskId)) return this.finishCancelled(taskId);
    if (!ref?.url) {
      await this.markFailed(first, 'fileUnavailable');
      return { ok: false, taskId, reason: 'fileUnavailable' };
    }
    const now = Date.now();
    const task = await this.deps.tasks.update(taskId, { status: 'transcribing', progress: 0.2, startedAt: now }, now);
    this.publishTask(TranscriptionEventType.STATUS_CHANGED, task, ['status', 'progress']);

    let previous: Transcript | undefined;
    let wrote = false;
    const restore = async () => {
      if (!wrote) return;
      wrote = false;
      // Tasks go only with their file: without its row the file was deleted
      // meanwhile, and no transcript of it may come back for a later file
      // that is given the same id.
      if (previous && (await this.deps.tasks.get(taskId))) await this.deps.results.restore(previous);
      else await this.deps.results.deleteOfTask(task.fileId, taskId);
    };
    try {
      if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
      const native = runtime.nativeAdapter;
      if (!native) throw new Error('Native transcription adapter has not been configured');
      const prepared = await prepareFileAudio(runtime.audioFormatAdapter, { ...ref, fileId: task.fileId }, 'wav');
      if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
      let segments;
      this.engineTaskId = taskId;
      try {
        ({ segments } = await native.transcribe({
          audioUrl: prepared.audioUrl,
          ...(task.params.language ? { language: task.params.language } : {}),
          model: task.params.model,
          shouldStop: () => this.cancelledIds.has(taskId),
        }));
      } finally {
        this.engineTaskId = undefined;
      }
      if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
      const normalized = normalizeSegments(segments);
      const stats = transcriptStats(normalized);
      const status = resultStatusOf(normalized);
      previous = await this.deps.results.get(task.fileId);
      if (await this.isCancelled(taskId)) return await this.finishCancelled(taskId);
      const stored = await this.deps.results.replace({
        fileId: task.fileId,
        taskId,
        params: task.params,
        segments: normalized,
        speakerAliases: {},
        stats,
      });
      wrote = true;
      if (await this.isCancelled(taskId)) {
        await restore();
        return await this.finishCancelled(taskId);
      }
      const completedAt = Date.now();
      const done = await this.deps.tasks.update(taskId, { status, progress: 1, completedAt }, completedAt);
      if (await this.isCancelled(taskId)) {
        await restore();
        return await this.finishCancelled(taskId);
      }
      const fileTitle = await this.fileTitle(task.fileId);
      this.publishTask(status === 'succeeded' ? TranscriptionEventType.SUCCEEDED : TranscriptionEventType.EMPTY, done, ['status', 'result'], {
        resultVersion: stored.resultVersion,
        ...(fileTitle !== undefined ? { fileTitle } : {}),
      });
      return { ok: true, taskId, completedAt, audioDurationMinutes: task.audioDurationMinutes };
    } catch (e) {
      logWarn(`[transcription] executeLocal native failed taskId=${taskId} ${errorText(e)}`);
      try {
        await restore();
      } catch (r) {
        logWarn(`[transcription] restore of the earlier transcript failed taskId=${taskId} ${errorText(r)}`);
      }
      if (await this.isCancelled(taskId)) return this.finishCancelled(taskId);
      if (e instanceof LocalModelMissingError) await this.markFailed(task, 'localModelMissing', e.message);
      else if (e instanceof NativeTranscriptionRuntimeResourceError) await this.markFailed(task, 'localRuntimeResourceMissing', e.message);
      else if (e instanceof NativeTranscriptionStoppedError) return this.finishCancelled(taskId);
      else await this.markFailed(task, 'nativeFailed', errorText(e));
      return { ok: false, taskId, reason: 'nativeFailed' };
    }
  }

  async cancelQueuedTask(taskIdIn: string): Promise<void> {
    const taskId = String(taskIdIn ?? '');
    const task = await this.deps.tasks.get(taskId);
    if (!task || task.mode !== 'local' || !ACTIVE_LOCAL_STATUSES.includes(task.status)) return;
    this.cancelledIds.add(taskId);
    if (task.queueTaskId) this.runtime?.localAiQueuePort?.removeQueuedTask({ queueTaskId: task.queueTaskId });
    if (task.status === 'transcribing') await this.stopEngineFor(taskId, `[transcription] native stop failed taskId=${taskId}`);
    await this.markCancelled(task);
  }

  async stopRuntimeForLogout(_input: { userId?: number | null } = {}): Promise<void> {
    this.cloud?.clearCloudPollTimers();
    const cloud = await this.deps.tasks.listByStatus('cloud', ACTIVE_CLOUD_STATUSES);
    const local = await this.deps.tasks.listByStatus('local', ACTIVE_LOCAL_STATUSES);
    for (const task of [...cloud, ...local]) await this.markCancelled(task);
    this.runtime?.localAiQueuePort?.cancelByTaskType({ taskType: 'localTranscription' });
    const running = local.find((t) => t.status === 'transcribing' && t.id === this.engineTaskId);
    if (running) await this.stopEngineFor(running.id, '[transcription] native stop for logout failed:');
  }

  // ----- start-up repair

  private async repairInterrupted(task: TaskRecord, extra: TaskPatch = {}): Promise<void> {
    const result = await this.deps.results.get(task.fileId);
    const now = Date.now();
    // Only the task's own transcript says how it ended; an older one stays
    // the file's transcript, and the task was lost.
    if (result && result.taskId === task.id) {
      const status = result.charCount > 0 || result.segments.length > 0 ? 'succeeded' : 'empty';
      const updated = await this.deps.tasks.update(task.id, { ...extra, status, progress: 1, completedAt: now, queueTaskId: null }, now);
      this.publishTask(TranscriptionEventType.STATUS_CHANGED, updated, ['status', 'result', 'repaired'], {
        resultVersion: result.resultVersion,
      });
    } else {
      const updated = await this.deps.tasks.update(task.id, { ...extra, status: 'lost', errorCode: 'runtimeLost', completedAt: now, queueTaskId: null }, now);
      this.publishTask(TranscriptionEventType.LOST, updated, ['status', 'repaired']);
    }
  }

  async hydrateRuntime(input: { authRecovery?: AuthRecovery } = {}): Promise<TranscriptionSnapshot> {
    this.rt();
    if (this.cloud) {
      for (const task of await this.deps.tasks.listByStatus('cloud', ACTIVE_CLOUD_STATUSES))
        await this.cloud.recoverCloudTaskOnBootstrap(task, input?.authRecovery);
    }
    if (!this.localRepaired) {
      this.localRepaired = true;
      for (const task of await this.deps.tasks.listByStatus('local', ACTIVE_LOCAL_STATUSES)) await this.repairInterrupted(task);
    }
    return this.getTranscriptionSnapshot();
  }

  // ----- reads

  async getTranscriptionSnapshot(): Promise<TranscriptionSnapshot> {
    const current = await this.deps.tasks.currentByFile();
    const taskByFileId: Record<string, TaskSummary> = {};
    const lostFileIds: number[] = [];
    for (const [fileId, task] of current) {
      taskByFileId[fileId] = taskSummaryOf(task);
      if (task.status === 'lost') lostFileIds.push(fileId);
    }
    const resultMetaByFileId: Record<string, ResultMeta> = {};
    for (const meta of await this.deps.results.listMeta()) resultMetaByFileId[meta.fileId] = meta;
    const rows = await this.deps.models.listDownloadableLocalModels({ effectiveInterfaceLanguage: 'zh' });
    return {
      taskByFileId,
      resultMetaByFileId,
      lostFileIds,
      localModelDownloadOrder: rows.map((r) => r.id),
      localModelDownloadsById: Object.fromEntries(rows.map((r) => [r.id, r])),
      hydratedAt: Date.now(),
    };
  }

  async hydrateFile(input: number | { fileId: number; resultVersion?: number }): Promise<Transcript | undefined> {
    let fileId: number;
    let version: number | undefined;
    if (isNumber(input)) fileId = input;
    else if (isRecord(input) && isNumber(input.fileId) && (input.resultVersion === undefined || isNumber(input.resultVersion))) {
      fileId = input.fileId;
      version = input.resultVersion as number | undefined;
    } else throw invalid('hydrateFile');
    const transcript = await this.deps.results.get(fileId);
    if (transcript && version !== undefined && transcript.resultVersion !== version) return undefined;
    return transcript;
  }

  async getFileParams(fileIdIn: number): Promise<FileParams | undefined> {
    const fileId = Number(fileIdIn);
    const row = await this.deps.tasks.getFileParams(fileId);
    if (row) return row;
    const legacy = readLegacyTranscriptionFileParams(fileId);
    if (!legacy) return undefined;
    const saved = await this.saveFileParams({
      fileId,
      params: { mode: legacy.mode, languageMode: legacy.languageMode, ...(legacy.language ? { language: legacy.language } : {}), model: legacy.model },
    });
    removeLegacyTranscriptionFileParams(fileId);
    return saved;
  }

  async saveFileParams(input: { fileId: number; params: TranscriptionParams }): Promise<FileParams> {
    if (!isRecord(input) || !isNumber(input.fileId) || !isRecord(input.params)) throw invalid('saveFileParams');
    const p = input.params;
    return this.deps.tasks.saveFileParams(input.fileId, {
      mode: p.mode === 'cloud' ? 'cloud' : 'local',
      languageMode: p.languageMode === 'manual' ? 'manual' : 'default',
      ...(typeof p.language === 'string' && p.language.trim() !== '' ? { language: p.language.trim() } : {}),
      model: typeof p.model === 'string' ? p.model.trim() : '',
    });
  }

  async listCapabilities(input: { effectiveInterfaceLanguage?: string } = {}): Promise<Capabilities> {
    const language = input?.effectiveInterfaceLanguage ?? 'zh';
    // The languages carry their English names whatever the interface shows.
    const languages = languageOptions('en');
    const local = !!this.runtime?.nativeAdapter;
    const cloud = !!this.runtime?.cloudApi;
    return {
      local: {
        available: local,
        ...(local ? {} : { unavailableReason: 'nativeAdapterUnavailable' as const }),
        models: await this.deps.models.listDownloadedLocalModelOptions({ effectiveInterfaceLanguage: language }),
        languages,
      },
      cloud: { available: cloud, ...(cloud ? {} : { unavailableReason: 'cloudApiUnavailable' as const }), models: [], languages },
    };
  }

  // ----- models

  listDownloadableLocalModels(input: { effectiveInterfaceLanguage?: string } = {}) {
    return this.deps.models.listDownloadableLocalModels(input ?? {});
  }
  async downloadLocalModel(input: { modelId: string }) {
    return this.deps.models.downloadLocalModel(checkedModelInput(input, 'downloadLocalModel'));
  }
  async cancelLocalModelDownload(input: { modelId: string }) {
    return this.deps.models.cancelLocalModelDownload(checkedModelInput(input, 'cancelLocalModelDownload'));
  }
  async removeDownloadedLocalModel(input: { modelId: string; inUseModelIds?: string[] }) {
    const checked = checkedModelInput(input, 'removeDownloadedLocalModel') as typeof input;
    if (checked.inUseModelIds !== undefined && !Array.isArray(checked.inUseModelIds)) throw invalid('removeDownloadedLocalModel');
    return this.deps.models.removeDownloadedLocalModel(checked);
  }

  // ----- files

  async deleteForFile(fileIdIn: number): Promise<void> {
    const fileId = Number(fileIdIn);
    // No run of a deleted file, local or cloud, may write its transcript
    // afterwards.
    for (const task of await this.deps.tasks.listByStatus('local', ACTIVE_LOCAL_STATUSES))
      if (task.fileId === fileId) await this.cancelQueuedTask(task.id);
    for (const task of await this.deps.tasks.listByStatus('cloud', ACTIVE_CLOUD_STATUSES))
      if (task.fileId === fileId) await this.markCancelled(task);
    await this.deps.tasks.deleteForFile(fileId);
    await this.deps.results.delete(fileId);
    await this.deps.tasks.deleteFileParams(fileId);
    logDebug(`[transcription-repo] deleted fileId=${fileId}`);
    removeLegacyTranscriptionFileParams(fileId);
    try {
      await this.runtime?.audioFormatAdapter?.deleteCacheForFile(fileId);
    } catch (e) {
      logWarn(`[transcription] delete audio cache failed fileId=${fileId} ${errorText(e)}`);
    }
    this.deps.bus.publish(
      TranscriptionEventType.DELETED,
      { fileId, changedFields: ['deleted'] },
      { aggregateId: 'transcription:' + fileId, version: Date.now() },
    );
  }

  async applyGuidePresetTranscript(input: GuidePresetTranscriptInput): Promise<ResultMeta> {
    if (!isRecord(input) || !isNumber(input.fileId) || !Array.isArray(input.segments)) throw invalid('applyGuidePresetTranscript');
    const runtime = this.rt();
    const kept = input.segments.filter((s) => isRecord(s) && collapseText(s.text) !== '');
    if (kept.length === 0) throw new Error('Guide preset transcript content is empty');
    if (!runtime.fileCapability) throw new Error('File not readable: ' + input.fileId);
    await runtime.fileCapability.assertFileReadable(input.fileId);
    const generatedAt = isNumber(input.generatedAt) ? input.generatedAt : Date.now();
    const segments = normalizeSegments(kept);
    const status = resultStatusOf(segments);
    const language = typeof input.language === 'string' && input.language.trim() !== '' ? input.language.trim() : 'en';
    const params: TranscriptionParams = { mode: 'local', languageMode: 'manual', language, model: 'guide-preset' };
    await this.saveFileParams({ fileId: input.fileId, params });
    const stored = await this.deps.results.replace({
      fileId: input.fileId,
      taskId: `guide-tr-${input.fileId}-${generatedAt}-${randomUuid()}`,
      params,
      segments,
      speakerAliases: {},
      stats: transcriptStats(segments),
      generatedAt,
      updatedAt: generatedAt,
    });
    this.deps.bus.publish(
      status === 'succeeded' ? TranscriptionEventType.SUCCEEDED : TranscriptionEventType.EMPTY,
      { fileId: input.fileId, taskId: stored.taskId, mode: 'local', status, resultVersion: stored.resultVersion, changedFields: ['result'], source: 'guidePreset' },
      { aggregateId: 'transcription:' + input.fileId, version: stored.updatedAt },
    );
    const { segments: _s, speakerAliases: _a, ...meta } = stored;
    return meta;
  }

  // ----- transcript edits and reads

  private publishEdited(t: Transcript, changedFields: string[]): void {
    this.deps.bus.publish(
      TranscriptionEventType.RESULT_EDITED,
      { fileId: t.fileId, taskId: t.taskId, resultVersion: t.resultVersion, changedFields },
      { aggregateId: 'transcription:' + t.fileId, version: t.updatedAt },
    );
  }

  async editSegment(input: { fileId: number; segmentId: string; text: string }): Promise<void> {
    const fileId = Number(input?.fileId);
    const t = await this.deps.results.get(fileId);
    if (!t) throw new Error('Transcription result not found: ' + fileId);
    const segments = t.segments.map((s) => (s.id === input.segmentId ? { ...s, text: String(input.text ?? '') } : s));
    const updated = await this.deps.results.update(fileId, segments, t.speakerAliases, transcriptStats(segments));
    this.publishEdited(updated, ['segments']);
  }

  async editSegmentSpeaker(input: SpeakerEditRequest): Promise<SpeakerEditReply> {
    try {
      const fileId = Number(input?.fileId);
      const t = await this.deps.results.get(fileId);
      if (!t) return { ok: false, reason: 'resultNotFound' };
      const outcome = editSpeaker(t.segments, t.speakerAliases, {
        segmentId: String(input.segmentId ?? ''),
        sourceSpeaker: Number(input.sourceSpeaker),
        targetName: String(input.targetName ?? ''),
        replaceAll: input.replaceAll === true,
      });
      if (!outcome.ok) return outcome;
      const updated = await this.deps.results.update(fileId, outcome.segments, outcome.speakerAliases, transcriptStats(outcome.segments));
      this.publishEdited(updated, outcome.changedFields);
      return { ok: true, resultVersion: updated.resultVersion };
    } catch (e) {
      return { ok: false, reason: 'runtimeError', message: errorText(e) };
    }
  }

  async renameSpeaker(input: { fileId: number; speaker: number; speakerName: string }): Promise<void> {
    const fileId = Number(input?.fileId);
    const t = await this.deps.results.get(fileId);
    if (!t) throw new Error('Transcription result not found: ' + fileId);
    const speaker = Number(input.speaker);
    const first = t.segments.find((s) => s.speaker === speaker);
    if (!first) throw new Error('Speaker not found: ' + speaker);
    const reply = await this.editSegmentSpeaker({ fileId, segmentId: first.id, sourceSpeaker: speaker, targetName: input.speakerName, replaceAll: true });
    if (!reply.ok) throw new Error(reply.message || reply.reason);
  }

  async getTranscriptForSummary(fileIdIn: number): Promise<TranscriptForSummary | undefined> {
    const fileId = Number(fileIdIn);
    const t = await this.deps.results.get(fileId);
    if (!t || !t.segments.some((s) => collapseText(s.text) !== '')) return undefined;
    return { fileId, text: collapseText(t.segments.map((s) => s.text).join(' ')), resultVersion: t.resultVersion };
  }

  searchTextIds(keyword: string): Promise<number[]> {
    return this.deps.results.searchFileIds(String(keyword ?? ''));
  }

  // ----- the cloud branch's view

  private cloudHost(): CloudBranchHost {
    return {
      tasks: this.deps.tasks,
      results: this.deps.results,
      audioFormatAdapter: this.runtime?.audioFormatAdapter,
      saveFileParams: (input) => this.saveFileParams(input),
      newTaskId: (fileId, now) => this.newTaskId(fileId, now),
      publishTaskEvent: (type, task, changedFields, extra) => this.publishTask(type, task, changedFields, extra),
      blockCreate: (fileId, reason, message) => this.block(fileId, reason, message),
      markFailed: (task, errorCode, message) => this.markFailed(task, errorCode, message),
      isCancelled: (taskId) => this.isCancelled(taskId),
      repairInterruptedTask: (task, extra) => this.repairInterrupted(task, extra),
      fileTitle: (fileId) => this.fileTitle(fileId),
      audioRef: async (fileId) => this.runtime?.fileCapability?.getAudioRef(fileId),
      currentUserId: () => this.deps.currentUserId?.() ?? undefined,
    };
  }
}

