// The "summary_tasks" and "summary_file_params" tables (main window). Each
// operation first awaits the repository's initialisation; values go only as
// "$n" parameters.
import type { RepositoryInit, SqlPort } from '../db';
import { parseJson, isRecord } from './template-record';
import {
  SUMMARY_STATUSES,
  SUMMARY_TRIGGERS,
  type PreviousResultKind,
  type PromptSnapshot,
  type SummaryFileParams,
  type SummaryStatus,
  type SummaryTaskRecord,
  type SummaryTrigger,
  type TranscriptInput,
} from './summary-types';

const COLUMNS =
  'id, fileId, mode, templateId, aiTitleEnabled, triggerSource, initiatorUserId, status, paramsJson, promptSnapshotJson, transcriptContentJson, transcriptResultVersion, queueTaskId, progress, errorCode, createdAt, startedAt, completedAt, previousResultKind, previousResultVersion, updatedAt';

const optionalNumber = (v: unknown) => (v === null || v === undefined ? undefined : Number(v));
const optionalText = (v: unknown) => (v === null || v === undefined ? undefined : String(v));

function previousKindOf(v: unknown): PreviousResultKind | undefined {
  if (v === 'summary' || v === 'completed') return 'completed';
  if (v === 'empty' || v === 'none') return v;
  return undefined;
}

export function summaryTaskFromRow(row: Record<string, unknown>): SummaryTaskRecord {
  const params = parseJson<unknown>(row.paramsJson, {});
  const transcript = parseJson<unknown>(row.transcriptContentJson, undefined);
  const task: SummaryTaskRecord = {
    id: String(row.id),
    fileId: Number(row.fileId),
    mode: row.mode === 'local' ? 'local' : 'cloud',
    templateId: Number(row.templateId ?? 0),
    aiTitleEnabled: row.aiTitleEnabled === 1,
    triggerSource: (SUMMARY_TRIGGERS as readonly unknown[]).includes(row.triggerSource) ? (row.triggerSource as SummaryTrigger) : 'manual',
    status: (SUMMARY_STATUSES as readonly unknown[]).includes(row.status) ? (row.status as SummaryStatus) : 'idle',
    params: isRecord(params) ? params : {},
    promptSnapshot: parseJson<PromptSnapshot>(row.promptSnapshotJson, {} as PromptSnapshot),
    transcriptContent: isRecord(transcript)
      ? (transcript as unknown as TranscriptInput)
      : { fileId: 0, text: '', resultVersion: Number(row.transcriptResultVersion ?? 0) },
    progress: Number(row.progress ?? 0),
    createdAt: Number(row.createdAt),
    updatedAt: Number(row.updatedAt),
  };
  const optional: Partial<SummaryTaskRecord> = {
    initiatorUserId: optionalNumber(row.initiatorUserId),
    queueTaskId: optionalText(row.queueTaskId),
    errorCode: optionalText(row.errorCode),
    startedAt: optionalNumber(row.startedAt),
    completedAt: optionalNumber(row.completedAt),
    previousResultKind: previousKindOf(row.previousResultKind),
    previousResultVersion: optionalNumber(row.previousResultVersion),
  };
  for (const [k, v] of Object.entries(optional)) if (v !== undefined) (task as unknown as Record<string, unknown>)[k] = v;
  return task;
}

/** The fields a status change may set; undefined leaves a field, null clears it. */
export type SummaryTaskPatch = {
  [K in 'status' | 'progress' | 'errorCode' | 'startedAt' | 'completedAt' | 'queueTaskId']?: SummaryTaskRecord[K] | null;
};
const PATCH_COLUMNS: ReadonlyArray<keyof SummaryTaskPatch> = ['status', 'progress', 'errorCode', 'startedAt', 'completedAt', 'queueTaskId'];

export class SummaryTasksRepository {
  constructor(
    private readonly db: SqlPort,
    private readonly init: RepositoryInit,
  ) {}

  private ready() {
    return this.init.ensureInitialized();
  }

  async insert(t: SummaryTaskRecord): Promise<SummaryTaskRecord> {
    await this.ready();
    await this.db.execute(
      `INSERT INTO summary_tasks (${COLUMNS}) VALUES (${COLUMNS.split(', ').map((_, i) => '$' + (i + 1)).join(', ')})`,
      [
        t.id, t.fileId, t.mode, t.templateId, t.aiTitleEnabled ? 1 : 0, t.triggerSource, t.initiatorUserId ?? null, t.status,
        JSON.stringify(t.params), JSON.stringify(t.promptSnapshot), JSON.stringify(t.transcriptContent), t.transcriptContent.resultVersion,
        t.queueTaskId ?? null, t.progress, t.errorCode ?? null, t.createdAt, t.startedAt ?? null, t.completedAt ?? null,
        t.previousResultKind ?? null, t.previousResultVersion ?? null, t.updatedAt,
      ],
    );
    const stored = await this.get(t.id);
    if (!stored) throw new Error('Summary task not found after create: ' + t.id);
    return stored;
  }

  async get(id: string): Promise<SummaryTaskRecord | undefined> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM summary_tasks WHERE id = $1`, [id]);
    return rows[0] ? summaryTaskFromRow(rows[0]) : undefined;
  }

  async update(id: string, patch: SummaryTaskPatch, updatedAt = Date.now()): Promise<SummaryTaskRecord> {
    await this.ready();
    const sets: string[] = [];
    const values: unknown[] = [];
    for (const key of PATCH_COLUMNS) {
      if (patch[key] === undefined) continue;
      values.push(patch[key]);
      sets.push(`${key} = $${values.length}`);
    }
    values.push(updatedAt);
    sets.push(`updatedAt = $${values.length}`);
    values.push(id);
    await this.db.execute(`UPDATE summary_tasks SET ${sets.join(', ')} WHERE id = $${values.length}`, values);
    const stored = await this.get(id);
    if (!stored) throw new Error('Summary task not found after status update: ' + id);
    return stored;
  }

  /** The file's most recently updated task (ties: the later created). */
  async latestOfFile(fileId: number): Promise<SummaryTaskRecord | undefined> {
    await this.ready();
    const rows = await this.db.select(
      `SELECT ${COLUMNS} FROM summary_tasks WHERE fileId = $1 ORDER BY updatedAt DESC, createdAt DESC LIMIT 1`,
      [fileId],
    );
    return rows[0] ? summaryTaskFromRow(rows[0]) : undefined;
  }

  /** Each file's most recently updated task. */
  async latestByFile(): Promise<Map<number, SummaryTaskRecord>> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM summary_tasks ORDER BY updatedAt ASC, createdAt ASC`);
    const out = new Map<number, SummaryTaskRecord>();
    for (const row of rows) out.set(Number(row.fileId), summaryTaskFromRow(row));
    return out;
  }

  async listByStatus(statuses: readonly SummaryStatus[]): Promise<SummaryTaskRecord[]> {
    await this.ready();
    const rows = await this.db.select(
      `SELECT ${COLUMNS} FROM summary_tasks WHERE status IN (${statuses.map((_, i) => '$' + (i + 1)).join(', ')}) ORDER BY createdAt ASC`,
      [...statuses],
    );
    return rows.map(summaryTaskFromRow);
  }

  async deleteForFile(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM summary_tasks WHERE fileId = $1', [fileId]);
  }

  async getFileParams(fileId: number): Promise<SummaryFileParams | undefined> {
    await this.ready();
    const row = (await this.db.select('SELECT * FROM summary_file_params WHERE fileId = $1', [fileId]))[0];
    if (!row) return undefined;
    return {
      fileId: Number(row.fileId),
      mode: row.mode === 'local' ? 'local' : 'cloud',
      templateId: Number(row.templateId),
      aiTitleEnabled: row.aiTitleEnabled === 1,
      ...(typeof row.outputLanguage === 'string' ? { outputLanguage: row.outputLanguage } : {}),
      updatedAt: Number(row.updatedAt),
    };
  }

  async saveFileParams(p: Omit<SummaryFileParams, 'updatedAt'>, updatedAt = Date.now()): Promise<SummaryFileParams> {
    await this.ready();
    await this.db.execute(
      `INSERT INTO summary_file_params (fileId, mode, templateId, aiTitleEnabled, outputLanguage, updatedAt) VALUES ($1, $2, $3, $4, $5, $6)
       ON CONFLICT(fileId) DO UPDATE SET mode = excluded.mode, templateId = excluded.templateId, aiTitleEnabled = excluded.aiTitleEnabled,
         outputLanguage = excluded.outputLanguage, updatedAt = excluded.updatedAt`,
      [p.fileId, p.mode, p.templateId, p.aiTitleEnabled ? 1 : 0, p.outputLanguage ?? null, updatedAt],
    );
    return (await this.getFileParams(p.fileId))!;
  }

  async deleteFileParams(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM summary_file_params WHERE fileId = $1', [fileId]);
  }
}
