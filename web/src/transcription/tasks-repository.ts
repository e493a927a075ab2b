// The "transcription_tasks" and "transcription_file_params" tables (main
// window). Each operation first awaits the repository's initialisation;
// values go only as "$n" parameters.
import type { RepositoryInit, SqlPort } from '../db';
import { logDebug } from '../native';
import {
  TASK_STATUSES,
  TRIGGER_SOURCES,
  type FileParams,
  type TaskRecord,
  type TaskStatus,
  type TranscriptionParams,
  type TriggerSource,
} from './types';

const COLUMNS =
  'id, fileId, mode, triggerSource, initiatorUserId, status, paramsJson, audioDurationMinutes, serverTaskId, queueTaskId, progress, errorCode, createdAt, startedAt, completedAt, lastPollAt, updatedAt';

const absentIfNull = <T>(v: T | null | undefined): T | undefined => (v === null ? undefined : v);
const optionalNumber = (v: unknown): number | undefined => (v === null || v === undefined ? undefined : Number(v));
const optionalText = (v: unknown): string | undefined => (v === null || v === undefined ? undefined : String(v));

function paramsFromJson(text: unknown, mode: 'local' | 'cloud'): TranscriptionParams {
  try {
    const v = JSON.parse(String(text)) as TranscriptionParams;
    if (v && typeof v === 'object' && !Array.isArray(v)) return v;
  } catch {
    // read as below
  }
  return { mode, languageMode: 'default', model: '' };
}

export function taskFromRow(row: Record<string, unknown>): TaskRecord {
  const mode = row.mode === 'cloud' ? 'cloud' : 'local';
  const status = (TASK_STATUSES as readonly string[]).includes(String(row.status)) ? (row.status as TaskStatus) : 'idle';
  const trigger = (TRIGGER_SOURCES as readonly string[]).includes(String(row.triggerSource))
    ? (row.triggerSource as TriggerSource)
    : 'manualRetranscribe';
  const task: TaskRecord = {
    id: String(row.id),
    fileId: Number(row.fileId),
    mode,
    triggerSource: trigger,
    status,
    params: paramsFromJson(row.paramsJson, mode),
    audioDurationMinutes: Number(row.audioDurationMinutes ?? 0),
    progress: Number(row.progress ?? 0),
    createdAt: Number(row.createdAt),
    updatedAt: Number(row.updatedAt),
  };
  const optional: Partial<TaskRecord> = {
    initiatorUserId: optionalNumber(row.initiatorUserId),
    serverTaskId: optionalText(row.serverTaskId),
    queueTaskId: optionalText(row.queueTaskId),
    errorCode: optionalText(row.errorCode),
    startedAt: optionalNumber(row.startedAt),
    completedAt: optionalNumber(row.completedAt),
    lastPollAt: optionalNumber(row.lastPollAt),
  };
  for (const [k, v] of Object.entries(optional)) if (absentIfNull(v) !== undefined) (task as unknown as Record<string, unknown>)[k] = v;
  return task;
}

/** The fields a status change may set; undefined leaves a field, null clears it. */
export type TaskPatch = {
  [K in 'status' | 'progress' | 'errorCode' | 'startedAt' | 'completedAt' | 'lastPollAt' | 'serverTaskId' | 'queueTaskId']?:
    | TaskRecord[K]
    | null;
};

const PATCH_COLUMNS: ReadonlyArray<keyof TaskPatch> = [
  'status',
  'progress',
  'errorCode',
  'startedAt',
  'completedAt',
  'lastPollAt',
  'serverTaskId',
  'queueTaskId',
];

export class TranscriptionTasksRepository {
  constructor(
    private readonly db: SqlPort,
    private readonly init: RepositoryInit,
  ) {}

  private ready() {
    return this.init.ensureInitialized();
  }

  async insert(task: TaskRecord): Promise<TaskRecord> {
    await this.ready();
    await this.db.execute(
      `INSERT INTO transcription_tasks (${COLUMNS}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17)`,
      [
        task.id,
        task.fileId,
        task.mode,
        task.triggerSource,
        task.initiatorUserId ?? null,
        task.status,
        JSON.stringify(task.params),
        task.audioDurationMinutes,
        task.serverTaskId ?? null,
        task.queueTaskId ?? null,
        task.progress,
        task.errorCode ?? null,
        task.createdAt,
        task.startedAt ?? null,
        task.completedAt ?? null,
        task.lastPollAt ?? null,
        task.updatedAt,
      ],
    );
    const stored = await this.get(task.id);
    if (!stored) throw new Error('Transcription task not found after create: ' + task.id);
    logDebug(`[transcription-repo] task created id=${stored.id} fileId=${stored.fileId} status=${stored.status}`);
    return stored;
  }

  async get(id: string): Promise<TaskRecord | undefined> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM transcription_tasks WHERE id = $1`, [id]);
    return rows[0] ? taskFromRow(rows[0]) : undefined;
  }

  async require(id: string): Promise<TaskRecord> {
    const task = await this.get(id);
    if (!task) throw new Error('Transcription task not found: ' + id);
    return task;
  }

  /** Sets the given fields and updatedAt (now unless given). */
  async update(id: string, patch: TaskPatch, updatedAt = Date.now()): Promise<TaskRecord> {
    await this.ready();
    const sets: string[] = [];
    const values: unknown[] = [];
    for (const column of PATCH_COLUMNS) {
      if (patch[column] === undefined) continue;
      values.push(patch[column]);
      sets.push(`${column} = $${values.length}`);
    }
    values.push(updatedAt);
    sets.push(`updatedAt = $${values.length}`);
    values.push(id);
    await this.db.execute(`UPDATE transcription_tasks SET ${sets.join(', ')} WHERE id = $${values.length}`, values);
    const task = await this.get(id);
    if (!task) throw new Error('Transcription task not found after status update: ' + id);
    return task;
  }

  async listByStatus(mode: 'local' | 'cloud', statuses: readonly string[]): Promise<TaskRecord[]> {
    await this.ready();
    const marks = statuses.map((_, i) => '$' + (i + 2)).join(', ');
    const rows = await this.db.select(
      `SELECT ${COLUMNS} FROM transcription_tasks WHERE mode = $1 AND status IN (${marks}) ORDER BY createdAt`,
      [mode, ...statuses],
    );
    return rows.map(taskFromRow);
  }

  /** Each file's current task: the greatest updatedAt, then createdAt. */
  async currentByFile(): Promise<Map<number, TaskRecord>> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM transcription_tasks ORDER BY updatedAt, createdAt`);
    const out = new Map<number, TaskRecord>();
    for (const row of rows) {
      const task = taskFromRow(row);
      out.set(task.fileId, task);
    }
    return out;
  }

  async currentOfFile(fileId: number): Promise<TaskRecord | undefined> {
    await this.ready();
    const rows = await this.db.select(
      `SELECT ${COLUMNS} FROM transcription_tasks WHERE fileId = $1 ORDER BY updatedAt DESC, createdAt DESC LIMIT 1`,
      [fileId],
    );
    return rows[0] ? taskFromRow(rows[0]) : undefined;
  }

  async deleteForFile(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM transcription_tasks WHERE fileId = $1', [fileId]);
  }

  async getFileParams(fileId: number): Promise<FileParams | undefined> {
    await this.ready();
    const rows = await this.db.select(
      'SELECT fileId, mode, languageMode, language, model, updatedAt FROM transcription_file_params WHERE fileId = $1',
      [fileId],
    );
    const row = rows[0];
    if (!row) return undefined;
    return {
      fileId: Number(row.fileId),
      mode: row.mode === 'cloud' ? 'cloud' : 'local',
      languageMode: row.languageMode === 'manual' ? 'manual' : 'default',
      ...(row.language !== null && row.language !== undefined ? { language: String(row.language) } : {}),
      model: String(row.model ?? ''),
      updatedAt: Number(row.updatedAt),
    };
  }

  /** Upserts the row; cloud parameters keep the model already stored. */
  async saveFileParams(fileId: number, params: TranscriptionParams, now = Date.now()): Promise<FileParams> {
    await this.ready();
    await this.db.execute(
      `INSERT INTO transcription_file_params (fileId, mode, languageMode, language, model, updatedAt)
       VALUES ($1, $2, $3, $4, $5, $6)
       ON CONFLICT(fileId) DO UPDATE SET mode = excluded.mode, languageMode = excluded.languageMode,
         language = excluded.language,
         model = CASE WHEN excluded.mode = 'cloud' THEN transcription_file_params.model ELSE excluded.model END,
         updatedAt = excluded.updatedAt`,
      [fileId, params.mode, params.languageMode, params.language ?? null, params.model ?? '', now],
    );
    const saved = await this.getFileParams(fileId);
    if (!saved) throw new Error('Transcription file params not found after save: ' + fileId);
    return saved;
  }

  async deleteFileParams(fileId: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM transcription_file_params WHERE fileId = $1', [fileId]);
  }
}
