// The import domain's events, on the window's import bus (not mirrored):
// each carries the import task as it stands.
export const ImportEventType = {
  STARTED: 'domain:import-started',
  COMPLETED: 'domain:import-completed',
  FAILED: 'domain:import-failed',
  CANCELLED: 'domain:import-cancelled',
} as const;

export type ImportSource = 'picker' | 'dragDrop';
export type ImportTaskStatus = 'validating' | 'importing' | 'completed' | 'failed' | 'cancelled';
export type InvalidReason = 'unsupportedFormat' | 'durationExceeded' | 'unreadable' | 'createFailed';

export interface CandidateView {
  duration?: number;
  format: string;
  name: string;
  size: number;
  sourceCreatedTime?: number;
  type: string;
}

export interface InvalidItem extends CandidateView {
  reason: InvalidReason;
  message: string;
}

export interface ImportTask {
  taskId: string;
  source: ImportSource;
  status: ImportTaskStatus;
  totalCount: number;
  validCount: number;
  createdFileIds: number[];
  invalidItems: InvalidItem[];
  lastFileId?: number;
  error?: string;
  updatedAt: number;
}

declare module '../events' {
  interface ImportEvents {
    'domain:import-started': ImportTask;
    'domain:import-completed': ImportTask;
    'domain:import-failed': ImportTask;
    'domain:import-cancelled': ImportTask;
  }
}
