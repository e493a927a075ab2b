// What the transcription service hands its cloud branch, and what it takes
// from it: the cloud steps live with the account service's client (the
// upload, the polls, their recovery) and work through this host.
import type { AuthRecovery } from '../account';
import type { AudioRef } from '../files';
import type { AudioFormatAdapter } from './audio-format-adapter';
import type { TranscriptionResultsRepository } from './results-repository';
import type { TaskPatch, TranscriptionTasksRepository } from './tasks-repository';
import type { TaskEventPayload } from './transcription-events';
import type { CreateReply, FileParams, TaskRecord, TranscriptionParams, TriggerSource } from './types';

export interface CloudTaskInput {
  fileId: number;
  triggerSource: TriggerSource;
  params: TranscriptionParams;
  audioDurationMinutes: number;
  audioRef: AudioRef;
  userId?: number;
}

export type TaskEventType =
  | 'domain:transcription-task-created'
  | 'domain:transcription-status-changed'
  | 'domain:transcription-succeeded'
  | 'domain:transcription-empty'
  | 'domain:transcription-failed'
  | 'domain:transcription-lost';

export interface CloudBranchHost {
  tasks: TranscriptionTasksRepository;
  results: TranscriptionResultsRepository;
  audioFormatAdapter?: AudioFormatAdapter;
  saveFileParams(input: { fileId: number; params: TranscriptionParams }): Promise<FileParams>;
  newTaskId(fileId: number, now: number): string;
  publishTaskEvent(type: TaskEventType, task: TaskRecord, changedFields: string[], extra?: Partial<TaskEventPayload>): void;
  blockCreate(fileId: number, reason: 'runtimeError', message: string): CreateReply;
  markFailed(task: TaskRecord, errorCode: string, message?: string): Promise<void>;
  isCancelled(taskId: string): Promise<boolean>;
  // The start-up repair of an interrupted task; the patch is added to it.
  repairInterruptedTask(task: TaskRecord, extra?: TaskPatch): Promise<void>;
  fileTitle(fileId: number): Promise<string | undefined>;
  audioRef(fileId: number): Promise<AudioRef | undefined>;
  currentUserId(): number | undefined;
}

export interface CloudTranscriptionBranch {
  createAcceptedCloudTask(input: CloudTaskInput): Promise<CreateReply>;
  recoverCloudTaskOnBootstrap(task: TaskRecord, authRecovery: AuthRecovery | undefined): Promise<void>;
  clearCloudPollTimers(): void;
}

/** The cloud adapter of the runtime makes the branch from the host. */
export interface CloudApi {
  createBranch(host: CloudBranchHost): CloudTranscriptionBranch;
}
