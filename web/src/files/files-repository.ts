// The "files" table's operations (main window). Each first awaits the
// table's initialisation; values go only as parameters.
import { storedFlag, SWITCH_OFF, SWITCH_ON, type RepositoryInit, type SqlPort, type SqlValue } from '../db';
import { logDebug } from '../native';
import { hasMatch, textFilter } from '../search';
import { fileRecordFromRow, type FileRecord, type NewFileRecord } from './file-record';

const COLUMNS =
  'id, title, titleModifiedByUser, originType, favorite, size, url, duration, isGuidePreset, sourceCreatedTime, createTime, updateTime';
const MAX_TITLE_CHARACTERS = 100;

/** The trimmed title when it has 1 to 100 characters. */
export function checkedTitle(title: unknown): string {
  const trimmed = typeof title === 'string' ? title.trim() : '';
  const characters = [...trimmed].length;
  if (characters === 0 || characters > MAX_TITLE_CHARACTERS) throw new Error('Invalid file title');
  return trimmed;
}

export interface TitleUpdate {
  item: FileRecord;
  updated: boolean;
}

export class FilesRepository {
  constructor(
    private readonly db: SqlPort,
    private readonly init: RepositoryInit,
  ) {}

  ensureInitialized(): Promise<void> {
    return this.init.ensureInitialized();
  }

  private ready() {
    return this.init.ensureInitialized();
  }

  async create(record: NewFileRecord): Promise<number | undefined> {
    await this.ready();
    const now = Date.now();
    const title = record.title ?? '';
    const originType = record.originType ?? 0;
    const r = await this.db.execute(
      `INSERT INTO files (title, titleModifiedByUser, originType, favorite, size, url, duration, isGuidePreset,
        sourceCreatedTime, createTime, updateTime) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`,
      [
        title,
        storedFlag(record.titleModifiedByUser ?? false),
        originType,
        record.favorite ?? 0,
        record.size ?? 0,
        record.url ?? '',
        record.duration ?? 0,
        storedFlag(record.isGuidePreset ?? false),
        record.sourceCreatedTime ?? null,
        record.createTime ?? now,
        record.updateTime ?? now,
      ],
    );
    const id = r.rowsAffected > 0 && r.lastInsertId > 0 ? r.lastInsertId : undefined;
    logDebug(`[AC-FILE-1/2] file:create recordCreated id=${id} originType=${originType} title=${title}`);
    return id;
  }

  async list(): Promise<FileRecord[]> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM files`);
    logDebug(`[AC-FILE-4/5] file:list hydrate total=${rows.length}`);
    return rows.map(fileRecordFromRow);
  }

  async get(id: number): Promise<FileRecord | undefined> {
    await this.ready();
    const rows = await this.db.select(`SELECT ${COLUMNS} FROM files WHERE id = $1`, [id]);
    return rows[0] ? fileRecordFromRow(rows[0]) : undefined;
  }

  private async reread(id: number): Promise<FileRecord> {
    const item = await this.get(id);
    if (!item) throw new Error('File not found: ' + id);
    return item;
  }

  async rename(id: number, title: string, options: { onlyWhenNotUserModified?: boolean } = {}): Promise<TitleUpdate> {
    const checked = checkedTitle(title);
    await this.ready();
    const guard = options.onlyWhenNotUserModified ? ' AND titleModifiedByUser = 0' : '';
    const r = await this.db.execute(
      `UPDATE files SET title = $1, titleModifiedByUser = $2, updateTime = $3 WHERE id = $4${guard}`,
      [checked, SWITCH_ON, Date.now(), id],
    );
    logDebug(`[AC-FILE-3/8/11] file:rename sqliteUpdated id=${id} title=${checked} updated=${r.rowsAffected} localOnly=true`);
    return { item: await this.reread(id), updated: r.rowsAffected > 0 };
  }

  async autoTitle(id: number, title: string): Promise<TitleUpdate> {
    const checked = checkedTitle(title);
    await this.ready();
    const r = await this.db.execute(
      'UPDATE files SET title = $1, titleModifiedByUser = 0, updateTime = $2 WHERE id = $3 AND titleModifiedByUser = 0',
      [checked, Date.now(), id],
    );
    logDebug(`[AC-FILE-3/8/11] file:auto-title sqliteUpdated id=${id} title=${checked} updated=${r.rowsAffected} localOnly=true`);
    return { item: await this.reread(id), updated: r.rowsAffected > 0 };
  }

  async setFavorite(id: number, favorite: unknown): Promise<FileRecord> {
    await this.ready();
    const value = favorite === true || favorite === 1 ? SWITCH_ON : SWITCH_OFF;
    await this.db.execute('UPDATE files SET favorite = $1, updateTime = $2 WHERE id = $3', [value, Date.now(), id]);
    logDebug(`[AC-FILE-3/5/10] file:favorite sqliteUpdated id=${id} favorite=${value} localOnly=true`);
    return this.reread(id);
  }

  async searchTitle(keyword: string, options: { favorite?: number | boolean } = {}): Promise<number[]> {
    await this.ready();
    // The database only narrows the rows; the literal, case-insensitive rule
    // below decides.
    const needle = (typeof keyword === 'string' ? keyword : '').trim();
    const filter = textFilter(needle);
    let ids: number[] = [];
    if (filter) {
      const favoriteOnly = options.favorite !== undefined && options.favorite !== null;
      const conditions = [filter.sql('title', 1)];
      const values: SqlValue[] = [...filter.values];
      if (favoriteOnly) {
        values.push(storedFlag(options.favorite));
        conditions.push(`favorite = $${values.length}`);
      }
      const rows = await this.db.select<{ id: number; title: string }>('SELECT id, title FROM files WHERE ' + conditions.join(' AND '), values);
      ids = rows.filter((r) => hasMatch(String(r.title ?? ''), needle)).map((r) => Number(r.id));
    }
    logDebug(
      `[AC-FILE-6] file:searchTitle idsReturned keywordLength=${needle.length} favoriteOnly=${options.favorite !== undefined} count=${ids.length} ids=${ids.join(',')}`,
    );
    return ids;
  }

  async delete(id: number): Promise<void> {
    await this.ready();
    await this.db.execute('DELETE FROM files WHERE id = $1', [id]);
    logDebug(`[AC-FILE-3/9/11] file:delete sqliteDeleted id=${id} localOnly=true`);
  }
}
