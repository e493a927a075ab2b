// The import service of "main-page": validates the files an import is
// given (format and length), stores each valid one as a library record
// through the file port (copied natively, never read into the page), and
// announces the import on the import bus.
//
// Guaranteed: a problem with one file never stops the others; it becomes an
// invalid item with its reason. A cancelled import stops before its next
// file. Tasks stay in memory for the window's life.
// Thread rule: a page has one thread; files are validated one at a time.
import type { DomainBuses } from '../events';
import type { FileCommandPort } from '../files';
import { errorText, logInfo, logWarn } from '../native';
import type { FileMetadataReader } from './file-metadata';
import {
  ImportEventType,
  type CandidateView,
  type ImportSource,
  type ImportTask,
  type InvalidItem,
} from './import-events';
import { formatOf, isAccepted, LONGEST_IMPORT_SECONDS, titleOf } from './import-format';
import type { ImportSourceFile } from './import-source';

export interface Candidate extends CandidateView {
  file: ImportSourceFile;
  mtime?: number;
}

export interface ValidationResult {
  taskId: string;
  source: ImportSource;
  totalCount: number;
  validCount: number;
  invalidItems: InvalidItem[];
  validItems: CandidateView[];
}

export type ImportFeedback = 'completed' | 'partiallyFailed' | 'failed' | 'cancelled';

export interface ImportResult {
  taskId: string;
  source: ImportSource;
  status: 'completed' | 'failed' | 'cancelled';
  feedback: ImportFeedback;
  createdFileIds: number[];
  invalidItems: InvalidItem[];
  lastFileId?: number;
}

export const UNSUPPORTED_MESSAGE = 'Unsupported import file format';
export const TOO_LONG_MESSAGE = 'Import file duration exceeds 3 hours';

const viewOf = (c: Candidate): CandidateView => ({
  ...(c.duration !== undefined ? { duration: c.duration } : {}),
  format: c.format,
  name: c.name,
  size: c.size,
  ...(c.sourceCreatedTime !== undefined ? { sourceCreatedTime: c.sourceCreatedTime } : {}),
  type: c.type,
});

export interface ImportServiceDeps {
  bus: DomainBuses['import'];
  metadata: FileMetadataReader;
  newId?: () => string;
  now?: () => number;
}

export class ImportService {
  private readonly tasks = new Map<string, ImportTask>();

  constructor(private readonly deps: ImportServiceDeps) {}

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private newTask(source: ImportSource, status: ImportTask['status'], totalCount: number): ImportTask {
    const task: ImportTask = {
      taskId: (this.deps.newId ?? (() => crypto.randomUUID()))(),
      source,
      status,
      totalCount,
      validCount: 0,
      createdFileIds: [],
      invalidItems: [],
      updatedAt: this.now(),
    };
    this.tasks.set(task.taskId, task);
    return task;
  }

  private update(task: ImportTask, patch: Partial<ImportTask>): ImportTask {
    Object.assign(task, patch, { updatedAt: Math.max(this.now(), task.updatedAt + 1) });
    return task;
  }

  private publish(type: (typeof ImportEventType)[keyof typeof ImportEventType], task: ImportTask): void {
    this.deps.bus.publish(type, { ...task, createdFileIds: [...task.createdFileIds], invalidItems: [...task.invalidItems] }, { version: task.updatedAt });
  }

  getImportTask(taskId: string): ImportTask | undefined {
    const task = this.tasks.get(taskId);
    return task ? { ...task } : undefined;
  }

  private async readCandidate(file: ImportSourceFile): Promise<Candidate> {
    const facts = await this.deps.metadata.stat(file.path);
    logInfo(`[import-parser] metadata read start name=${file.name} type=${file.type} size=${facts.size}`);
    const raw = await this.deps.metadata.duration(file.path, facts.size).catch(() => undefined);
    const duration = typeof raw === 'number' && Number.isFinite(raw) && raw > 0 ? raw : undefined;
    logInfo(`[import-parser] metadata read done name=${file.name} duration=${duration} rawDuration=${raw}`);
    return {
      file,
      ...(duration !== undefined ? { duration } : {}),
      format: formatOf(file.name, file.type),
      name: file.name,
      size: facts.size,
      ...(facts.mtime !== undefined && facts.mtime > 0 ? { sourceCreatedTime: facts.mtime, mtime: facts.mtime } : {}),
      type: file.type,
    };
  }

  private async validate(files: readonly ImportSourceFile[]): Promise<{ valid: Candidate[]; invalid: InvalidItem[] }> {
    const valid: Candidate[] = [];
    const invalid: InvalidItem[] = [];
    for (const file of files) {
      logInfo(`[import] validate file start name=${file.name} type=${file.type}`);
      let candidate: Candidate;
      try {
        candidate = await this.readCandidate(file);
      } catch (e) {
        const message = errorText(e);
        logWarn(`[import] validate file unreadable name=${file.name} message=${message}`);
        invalid.push({ duration: 1, format: '', name: file.name, size: 0, type: file.type, reason: 'unreadable', message });
        continue;
      }
      const duration = candidate.duration ?? 1;
      if (isAccepted(candidate.format) && duration > LONGEST_IMPORT_SECONDS) {
        logWarn(`[import] validate file invalid name=${file.name} reason=durationExceeded`);
        invalid.push({ ...viewOf(candidate), reason: 'durationExceeded', message: TOO_LONG_MESSAGE });
      } else if (!isAccepted(candidate.format)) {
        logWarn(`[import] validate file invalid name=${file.name} reason=unsupportedFormat`);
        invalid.push({ ...viewOf(candidate), reason: 'unsupportedFormat', message: UNSUPPORTED_MESSAGE });
      } else {
        logInfo(`[import] validate file valid name=${file.name} duration=${duration}`);
        valid.push(candidate);
      }
    }
    return { valid, invalid };
  }

  async validateCandidates(input: { files: readonly ImportSourceFile[]; source: ImportSource }): Promise<ValidationResult> {
    const task = this.newTask(input.source, 'validating', input.files.length);
    logInfo(`[import] validate start taskId=${task.taskId} source=${input.source} fileCount=${input.files.length}`);
    const { valid, invalid } = await this.validate(input.files);
    logInfo(`[import] validate done taskId=${task.taskId} valid=${valid.length} invalid=${invalid.length}`);
    this.update(task, { status: valid.length > 0 ? 'validating' : 'failed', validCount: valid.length, invalidItems: invalid });
    return {
      taskId: task.taskId,
      source: input.source,
      totalCount: input.files.length,
      validCount: valid.length,
      invalidItems: invalid,
      validItems: valid.map(viewOf),
    };
  }

  async importFiles(
    input: { files: readonly ImportSourceFile[]; lang: string; source: ImportSource },
    ports: { fileCommandPort: FileCommandPort },
  ): Promise<ImportResult> {
    const task = this.newTask(input.source, 'importing', input.files.length);
    logInfo(`[import] import start taskId=${task.taskId} source=${input.source} fileCount=${input.files.length}`);
    this.publish(ImportEventType.STARTED, task);
    const { valid, invalid } = await this.validate(input.files);
    logInfo(`[import] import validation done taskId=${task.taskId} valid=${valid.length} invalid=${invalid.length}`);
    this.update(task, { invalidItems: [...invalid], validCount: valid.length });
    const result = (status: ImportResult['status'], feedback: ImportFeedback): ImportResult => ({
      taskId: task.taskId,
      source: input.source,
      status,
      feedback,
      createdFileIds: [...task.createdFileIds],
      invalidItems: [...task.invalidItems],
      ...(task.lastFileId !== undefined ? { lastFileId: task.lastFileId } : {}),
    });
    for (const candidate of valid) {
      if (task.status === 'cancelled') return result('cancelled', 'cancelled');
      const title = titleOf(candidate.name);
      logInfo(`[import] create file start taskId=${task.taskId} name=${candidate.name} title=${title} duration=${candidate.duration} size=${candidate.size}`);
      try {
        const fileId = await ports.fileCommandPort.createImportedFileFromPath({
          path: candidate.file.path,
          title,
          size: candidate.size,
          ...(candidate.mtime !== undefined ? { mtime: candidate.mtime } : {}),
          ...(candidate.type ? { mimeType: candidate.type } : {}),
          ...(candidate.duration !== undefined ? { duration: candidate.duration } : {}),
          ...(candidate.sourceCreatedTime !== undefined ? { sourceCreatedTime: candidate.sourceCreatedTime } : {}),
          lang: input.lang,
        });
        task.createdFileIds.push(fileId);
        logInfo(`[import] create file done taskId=${task.taskId} fileId=${fileId} name=${candidate.name} title=${title}`);
      } catch (e) {
        const message = errorText(e);
        logWarn(`[import] create file failed taskId=${task.taskId} name=${candidate.name} message=${message}`);
        task.invalidItems.push({ ...viewOf(candidate), reason: 'createFailed', message });
      }
    }
    if (task.status === 'cancelled') return result('cancelled', 'cancelled');
    if (task.createdFileIds.length === 0) {
      this.update(task, { status: 'failed', error: task.invalidItems[0]?.message ?? 'Import failed' });
      this.publish(ImportEventType.FAILED, task);
      return result('failed', 'failed');
    }
    this.update(task, { status: 'completed', lastFileId: task.createdFileIds.at(-1) });
    this.publish(ImportEventType.COMPLETED, task);
    logInfo(`[import] completed taskId=${task.taskId} created=${task.createdFileIds.length} invalid=${task.invalidItems.length}`);
    return result('completed', task.invalidItems.length > 0 ? 'partiallyFailed' : 'completed');
  }

  cancelImport(taskId: string): void {
    const task = this.tasks.get(taskId);
    if (!task || task.status === 'completed' || task.status === 'failed' || task.status === 'cancelled') return;
    this.update(task, { status: 'cancelled', error: 'Import cancelled' });
    this.publish(ImportEventType.CANCELLED, task);
  }
}
