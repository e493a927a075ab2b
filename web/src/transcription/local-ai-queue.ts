// The local AI queue: one in-memory FIFO that the transcription and summary
// services share, so that at most one local AI job runs at any time.
//
// Guaranteed: jobs run one after the other in enqueue order; a job that
// throws is logged and the next still runs; removing jobs never touches the
// one that is running.
// Not guaranteed: that jobs survive the program (start-up repair handles
// their tasks).
// Thread rule: a page has one thread.
import { errorText, logError } from '../native';

export type LocalAiTaskType = 'localTranscription' | 'localSummary';

export interface LocalAiJob {
  queueTaskId: string;
  taskType: LocalAiTaskType;
  run: () => Promise<unknown>;
}

export interface LocalAiQueuePort {
  enqueue(job: LocalAiJob): void;
  removeQueuedTask(input: { queueTaskId: string }): void;
  cancelByTaskType(input: { taskType: LocalAiTaskType }): void;
}

export class LocalAiQueue implements LocalAiQueuePort {
  private jobs: LocalAiJob[] = [];
  private draining = false;

  enqueue(job: LocalAiJob): void {
    this.jobs.push(job);
    setTimeout(() => void this.drain(), 0);
  }

  removeQueuedTask({ queueTaskId }: { queueTaskId: string }): void {
    this.jobs = this.jobs.filter((j) => j.queueTaskId !== queueTaskId);
  }

  cancelByTaskType({ taskType }: { taskType: LocalAiTaskType }): void {
    this.jobs = this.jobs.filter((j) => j.taskType !== taskType);
  }

  private async drain(): Promise<void> {
    if (this.draining) return;
    this.draining = true;
    try {
      for (let job = this.jobs.shift(); job; job = this.jobs.shift()) {
        try {
          await job.run();
        } catch (e) {
          logError(`[local-ai-queue] task failed taskType=${job.taskType} queueTaskId=${job.queueTaskId} ${errorText(e)}`);
        }
      }
    } finally {
      this.draining = false;
    }
    if (this.jobs.length > 0) void this.drain();
  }
}
