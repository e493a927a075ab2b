// The cloud module's steps (upload, submission, polls, recovery) as the
// transcription service's cloud branch: its task rows, results, events,
// cancellation and "mark failed" lent to the steps in the records they use.
//
// Guaranteed: a cloud result is stored only while its task row exists, so a
// file deleted during a poll gets no transcript back.
// Thread rule: a page has one thread.
import type { AccountLog, AuthRecovery } from '../account';
import {
  CloudTranscriptionSteps,
  systemClock,
  type CloudClock,
  type CloudTask,
  type CloudTaskHost,
  type CloudTaskParams,
  type CloudTaskStatus,
  type CloudTranscriptionApi,
} from '../cloud';
import type { AppDataFiles } from '../files';
import { prepareFileAudio } from './audio-format-adapter';
import type { CloudApi, CloudBranchHost, CloudTranscriptionBranch } from './cloud-branch';
import { normalizeSegments, transcriptStats } from './segments';
import { TranscriptionEventType } from './transcription-events';
import { taskSummaryOf, TRIGGER_SOURCES, type TaskRecord, type TranscriptionParams, type TriggerSource } from './types';

export interface CloudStepsDeps {
  files: Pick<AppDataFiles, 'stat' | 'readFile'>;
  log: AccountLog;
  clock?: CloudClock;
}

const cloudParamsOf = (p: TranscriptionParams): CloudTaskParams => ({
  mode: 'cloud',
  languageMode: p.languageMode,
  ...(p.language !== undefined ? { language: p.language } : {}),
  model: '',
});

const storedParamsOf = (p: CloudTaskParams): TranscriptionParams => ({
  mode: 'cloud',
  languageMode: p.languageMode === 'manual' ? 'manual' : 'default',
  ...(p.language !== undefined && p.language !== '' ? { language: p.language } : {}),
  model: '',
});

const triggerOf = (v: string | undefined): TriggerSource =>
  (TRIGGER_SOURCES as readonly string[]).includes(v ?? '') ? (v as TriggerSource) : 'manualRetranscribe';

// Without a known session state a submitted task waits, as it does while
// the service cannot be reached.
const UNKNOWN_RECOVERY: AuthRecovery = { status: 'deferred' };

function branchOver(host: CloudBranchHost, api: CloudTranscriptionApi, deps: CloudStepsDeps): CloudTranscriptionBranch {
  // The task row behind each record handed to the steps, for its events.
  const rows = new WeakMap<CloudTask, TaskRecord>();
  const recordOf = (t: TaskRecord): CloudTask => {
    const task: CloudTask = {
      id: t.id,
      fileId: t.fileId,
      status: t.status as CloudTaskStatus,
      progress: t.progress,
      params: cloudParamsOf(t.params),
      serverTaskId: t.serverTaskId ?? null,
      initiatorUserId: t.initiatorUserId ?? null,
      audioDurationMinutes: t.audioDurationMinutes,
      triggerSource: t.triggerSource,
      ...(t.lastPollAt !== undefined ? { lastPollAt: t.lastPollAt } : {}),
      ...(t.completedAt !== undefined ? { completedAt: t.completedAt } : {}),
      updatedAt: t.updatedAt,
    };
    rows.set(task, t);
    return task;
  };
  const rowOf = async (task: CloudTask): Promise<TaskRecord> => rows.get(task) ?? (await host.tasks.require(task.id));
  // At once for the records the steps were handed, so events keep their order.
  const publish = (type: Parameters<CloudBranchHost['publishTaskEvent']>[0], task: CloudTask, fields: string[], extra = {}) => {
    const row = rows.get(task);
    if (row) host.publishTaskEvent(type, row, fields, extra);
    else void rowOf(task).then((r) => host.publishTaskEvent(type, r, fields, extra));
  };

  const taskHost: CloudTaskHost = {
    saveFileParams: async (fileId, params) => void (await host.saveFileParams({ fileId, params: storedParamsOf(params) })),
    async createTask(input) {
      const now = Date.now();
      const row = await host.tasks.insert({
        id: host.newTaskId(input.fileId, now),
        fileId: input.fileId,
        mode: 'cloud',
        triggerSource: triggerOf(input.triggerSource),
        ...(input.initiatorUserId !== undefined && input.initiatorUserId !== null ? { initiatorUserId: input.initiatorUserId } : {}),
        status: 'queued',
        params: storedParamsOf(input.params),
        audioDurationMinutes: input.audioDurationMinutes ?? 0,
        progress: 0,
        createdAt: now,
        updatedAt: now,
      });
      return recordOf(row);
    },
    loadTask: async (taskId) => {
      const row = await host.tasks.get(taskId);
      return row ? recordOf(row) : undefined;
    },
    async updateTask(taskId, patch) {
      const row = await host.tasks.update(
        taskId,
        {
          ...(patch.status !== undefined ? { status: patch.status } : {}),
          ...(patch.progress !== undefined ? { progress: patch.progress } : {}),
          ...(patch.serverTaskId !== undefined ? { serverTaskId: patch.serverTaskId } : {}),
          ...(patch.lastPollAt !== undefined ? { lastPollAt: patch.lastPollAt } : {}),
          ...(patch.completedAt !== undefined ? { completedAt: patch.completedAt } : {}),
        },
        patch.updatedAt ?? Date.now(),
      );
      return recordOf(row);
    },
    isCancelled: (taskId) => host.isCancelled(taskId),
    async markFailed(taskId, errorCode, message) {
      const row = await host.tasks.get(taskId);
      if (row) await host.markFailed(row, errorCode, message);
    },
    async writeResult(task, segments) {
      const row = await host.tasks.require(task.id);
      const normalized = normalizeSegments(segments);
      const stored = await host.results.replace({
        fileId: row.fileId,
        taskId: row.id,
        params: row.params,
        segments: normalized,
        speakerAliases: {},
        stats: transcriptStats(normalized),
      });
      return stored.resultVersion;
    },
    fileTitle: (fileId) => host.fileTitle(fileId),
    repairInterrupted: async (task) => host.repairInterruptedTask(await rowOf(task), { serverTaskId: null }),
    async prepareMp3(task) {
      const ref = await host.audioRef(task.fileId);
      if (!ref?.url) throw new Error('File not readable: ' + task.fileId);
      return (await prepareFileAudio(host.audioFormatAdapter, { ...ref, fileId: task.fileId }, 'mp3')).relativePath;
    },
    stat: async (path) => {
      const s = await deps.files.stat(path);
      return { isFile: s.isFile, size: s.size };
    },
    readFile: (path) => deps.files.readFile(path),
    publishCreated: (task) => publish(TranscriptionEventType.TASK_CREATED, task, ['task'], { createdAt: rows.get(task)?.createdAt }),
    publishCreateBlocked: (fileId, _reason, message) => void host.blockCreate(fileId, 'runtimeError', message),
    publishStatusChanged: (task, fields) => publish(TranscriptionEventType.STATUS_CHANGED, task, fields),
    publishCompleted: (task, empty, resultVersion, fileTitle) =>
      publish(empty ? TranscriptionEventType.EMPTY : TranscriptionEventType.SUCCEEDED, task, ['status', 'result'], {
        resultVersion,
        ...(fileTitle !== undefined ? { fileTitle } : {}),
      }),
    currentUserId: () => host.currentUserId(),
  };

  const steps = new CloudTranscriptionSteps(taskHost, api, deps.log, deps.clock ?? systemClock);
  return {
    async createAcceptedCloudTask(input) {
      const answer = await steps.createAcceptedCloudTask(
        { fileId: input.fileId, title: input.audioRef.title, durationSeconds: input.audioRef.duration },
        cloudParamsOf(input.params),
        input.audioDurationMinutes,
        input.triggerSource,
      );
      if (!answer.ok) return { ok: false, reason: 'runtimeError', message: answer.message };
      return { ok: true, task: taskSummaryOf(await rowOf(answer.task)) };
    },
    recoverCloudTaskOnBootstrap: (task, recovery) => steps.recoverCloudTaskOnBootstrap(recordOf(task), recovery ?? UNKNOWN_RECOVERY),
    clearCloudPollTimers: () => steps.clearCloudPollTimers(),
  };
}

/** The cloud branch over the account service's transcription adapter. */
export const cloudStepsApi = (api: CloudTranscriptionApi, deps: CloudStepsDeps): CloudApi => ({
  createBranch: (host) => branchOver(host, api, deps),
});
