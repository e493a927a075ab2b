// The cloud branch of the transcription service: accepting a cloud task,
// building its upload, submitting, polling every POLL_DELAY_MS until the
// service has a result, and recovering cloud tasks after a restart or a
// sign-in. Task rows, "mark failed", cancellation, results and events stay
// the transcription service's: it hands them in as CloudTaskHost.
//
// Guaranteed: cancellation wins over late answers; a poll timer exists
// only while a task waits for its next status call; a failed status call
// fails the task (no retry beyond the client's token refresh).
// Thread rule: a page has one thread.
import type { AccountLog } from '../account';
import type { CloudTranscriptionApi } from './cloud-transcription-api';
import { byteFingerprint, mimeTypeOf, uploadFileName, type CloudUpload } from './cloud-upload';
import type { CloudSegment } from './segments';

export const POLL_DELAY_MS = 3000;
export const READ_RETRY_DELAYS_MS = [20, 50, 100, 200, 400] as const;
export const ADAPTER_MISSING = 'Cloud transcription adapter has not been configured';

export type CloudTaskStatus = 'queued' | 'submitting' | 'processing' | 'succeeded' | 'empty' | 'failed' | 'cancelled' | 'lost';

export interface CloudTaskParams {
  mode: 'cloud';
  languageMode?: string;
  language?: string;
  model?: string;
}

/** The fields of a "transcription_tasks" row that the cloud steps read and write. */
export interface CloudTask {
  id: string;
  fileId: number;
  status: CloudTaskStatus;
  progress: number;
  params: CloudTaskParams;
  serverTaskId?: string | null;
  initiatorUserId?: number | null;
  audioDurationMinutes?: number;
  // What started the task ("recordingCompleted", "manualRetranscribe", …).
  triggerSource?: string;
  lastPollAt?: number;
  completedAt?: number;
  updatedAt?: number;
}

export interface CloudFile {
  fileId: number;
  title?: string;
  durationSeconds?: number;
}

/** What the transcription service lends the cloud steps. */
export interface CloudTaskHost {
  saveFileParams(fileId: number, params: CloudTaskParams): Promise<void>;
  createTask(input: Omit<CloudTask, 'id'>): Promise<CloudTask>;
  loadTask(taskId: string): Promise<CloudTask | undefined>;
  updateTask(taskId: string, patch: Partial<CloudTask>): Promise<CloudTask>;
  isCancelled(taskId: string): Promise<boolean>;
  markFailed(taskId: string, errorCode: string, message?: string): Promise<void>;
  // Stores the result of the segments; answers its version.
  writeResult(task: CloudTask, segments: CloudSegment[]): Promise<number>;
  fileTitle(fileId: number): Promise<string | undefined>;
  // The interrupted-task repair of the queue, with serverTaskId cleared.
  repairInterrupted(task: CloudTask): Promise<void>;
  // The MP3 of the task's audio (the source when it is one), relative to the data folder.
  prepareMp3(task: CloudTask): Promise<string>;
  stat(path: string): Promise<{ isFile: boolean; size: number }>;
  readFile(path: string): Promise<Uint8Array>;
  publishCreated(task: CloudTask): void;
  publishCreateBlocked(fileId: number, reason: string, message: string): void;
  publishStatusChanged(task: CloudTask, changedFields: string[]): void;
  publishCompleted(task: CloudTask, empty: boolean, resultVersion: number, fileTitle: string | undefined): void;
  currentUserId(): number | null | undefined;
}

export interface CloudClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  sleep(ms: number): Promise<void>;
}

export const systemClock: CloudClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
};

export type AcceptAnswer = { ok: true; task: CloudTask } | { ok: false; reason: 'runtimeError'; message: string };

export interface AuthRecoveryView {
  status: 'verified' | 'deferred' | 'guestFallback';
  activeUserId?: number | null;
}

const RECOVERABLE: ReadonlySet<CloudTaskStatus> = new Set(['queued', 'submitting', 'processing']);
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class CloudTranscriptionSteps {
  readonly cloudPollTimers = new Map<string, unknown>();

  constructor(
    private readonly host: CloudTaskHost,
    private readonly api: CloudTranscriptionApi | undefined,
    private readonly log: AccountLog,
    private readonly clock: CloudClock = systemClock,
  ) {}

  async createAcceptedCloudTask(
    file: CloudFile,
    params: CloudTaskParams,
    audioDurationMinutes?: number,
    triggerSource?: string,
  ): Promise<AcceptAnswer> {
    if (!this.api) {
      this.host.publishCreateBlocked(file.fileId, 'runtimeError', ADAPTER_MISSING);
      return { ok: false, reason: 'runtimeError', message: ADAPTER_MISSING };
    }
    await this.host.saveFileParams(file.fileId, params);
    const userId = this.host.currentUserId();
    const task = await this.host.createTask({
      fileId: file.fileId,
      status: 'queued',
      progress: 0,
      params,
      ...(userId !== undefined && userId !== null ? { initiatorUserId: userId } : {}),
      audioDurationMinutes: audioDurationMinutes && audioDurationMinutes > 0 ? audioDurationMinutes : (file.durationSeconds ?? 0) / 60,
      ...(triggerSource !== undefined ? { triggerSource } : {}),
    });
    this.host.publishCreated(task);
    this.submitQueuedCloudTask(task.id, file.title).catch((e) =>
      this.log.warn(`[transcription] cloud queued submit failed fileId=${file.fileId} taskId=${task.id} message=${messageOf(e)}`),
    );
    return { ok: true, task };
  }

  async createCloudUploadPayload(task: CloudTask, title?: string): Promise<CloudUpload> {
    const path = await this.host.prepareMp3(task);
    const stat = await this.host.stat(path);
    if (!stat.isFile) throw new Error('Not a file: ' + path);
    let bytes = await this.host.readFile(path);
    for (const delay of READ_RETRY_DELAYS_MS) {
      if (bytes.length === stat.size) break;
      await this.clock.sleep(delay);
      bytes = await this.host.readFile(path);
    }
    if (bytes.length !== stat.size) throw new Error('Prepared upload audio read incomplete: ' + path);
    return { bytes, fileName: uploadFileName(path, title), mimeType: mimeTypeOf(path), traceId: task.id, byteFingerprint: byteFingerprint(bytes) };
  }

  async submitQueuedCloudTask(taskId: string, title?: string): Promise<void> {
    if (!this.api) return this.host.markFailed(taskId, 'cloudAdapterMissing', ADAPTER_MISSING);
    try {
      const task = await this.host.loadTask(taskId);
      if (!task) return;
      const upload = await this.createCloudUploadPayload(task, title);
      if (await this.host.isCancelled(taskId)) {
        this.log.info(`[transcription] cloud submit skipped taskId=${taskId} reason=cancelledAfterUpload`);
        return;
      }
      const answer = await this.api.submit({
        upload,
        ...(task.params.language !== undefined ? { language: task.params.language } : {}),
        ...(task.params.model !== undefined ? { model: task.params.model } : {}),
        ...(task.audioDurationMinutes !== undefined ? { audioDurationMinutes: task.audioDurationMinutes } : {}),
        userId: task.initiatorUserId ?? null,
      });
      if (await this.host.isCancelled(taskId)) return;
      if (!answer.ok) return this.host.markFailed(taskId, 'runtimeError', answer.message);
      const updated = await this.host.updateTask(taskId, { status: 'processing', progress: 0.3, serverTaskId: answer.serverTaskId });
      this.host.publishStatusChanged(updated, ['status', 'serverTaskId']);
      this.scheduleCloudPoll(taskId);
    } catch (e) {
      await this.host.markFailed(taskId, 'runtimeError', messageOf(e));
    }
  }

  scheduleCloudPoll(taskId: string): void {
    const pending = this.cloudPollTimers.get(taskId);
    if (pending !== undefined) this.clock.clearTimeout(pending);
    const handle = this.clock.setTimeout(() => {
      this.cloudPollTimers.delete(taskId);
      this.pollCloudTask(taskId).catch((e) => this.log.warn(`[transcription] cloud poll failed: taskId=${taskId} message=${messageOf(e)}`));
    }, POLL_DELAY_MS);
    this.cloudPollTimers.set(taskId, handle);
  }

  /** Clears every poll timer (sign-out). */
  clearCloudPollTimers(): void {
    for (const handle of this.cloudPollTimers.values()) this.clock.clearTimeout(handle);
    this.cloudPollTimers.clear();
  }

  async pollCloudTask(taskId: string): Promise<void> {
    const task = await this.host.loadTask(taskId);
    if (!task?.serverTaskId || task.initiatorUserId === undefined || task.initiatorUserId === null) {
      this.log.info(`[transcription] cloud poll skipped taskId=${taskId} reason=invalidTask`);
      return;
    }
    if (!this.api) return this.host.markFailed(taskId, 'cloudAdapterMissing', ADAPTER_MISSING);
    const answer = await this.api.poll({ serverTaskId: task.serverTaskId, userId: task.initiatorUserId });
    if (!answer.ok) {
      if (await this.host.isCancelled(taskId)) return;
      return this.host.markFailed(taskId, answer.reason, answer.message);
    }
    if (answer.status === 'processing') {
      if (await this.host.isCancelled(taskId)) return;
      const updated = await this.host.updateTask(taskId, { status: 'processing', progress: answer.progress, lastPollAt: this.clock.now() });
      this.host.publishStatusChanged(updated, ['status', 'progress']);
      this.scheduleCloudPoll(taskId);
      return;
    }
    if (await this.host.isCancelled(taskId)) return;
    const resultVersion = await this.host.writeResult(task, answer.segments);
    const now = this.clock.now();
    const done = await this.host.updateTask(taskId, { status: answer.status, progress: 1, completedAt: now, lastPollAt: now });
    this.host.publishCompleted(done, answer.status === 'empty', resultVersion, await this.host.fileTitle(task.fileId));
  }

  async recoverCloudTaskOnBootstrap(task: CloudTask, recovery: AuthRecoveryView): Promise<void> {
    if (!RECOVERABLE.has(task.status)) return;
    if (recovery.status === 'deferred' && task.serverTaskId) return;
    if (recovery.status === 'verified' && task.serverTaskId && task.initiatorUserId === recovery.activeUserId) {
      const updated = await this.host.updateTask(task.id, {
        status: task.status,
        progress: task.progress,
        serverTaskId: task.serverTaskId,
        updatedAt: this.clock.now(),
      });
      this.host.publishStatusChanged(updated, ['recoveredPoll']);
      this.scheduleCloudPoll(task.id);
      return;
    }
    await this.host.repairInterrupted(task);
  }
}
