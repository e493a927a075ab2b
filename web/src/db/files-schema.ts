// The "files" table and its migrations. There is no schema version: every
// start checks the table and its columns and adds what is missing.
//
// Guaranteed: the rebuild of a table that still holds retired columns runs
// in one transaction, so a failed statement (or a crash) leaves the old
// table with every row, and the next start rebuilds again.
import { storedFlag } from './flags';
import { columnNames, addColumnIfMissing } from './schema';
import type { Row, SqlPort } from './sql-port';

export const FILES_COLUMNS = [
  'id', 'title', 'titleModifiedByUser', 'originType', 'favorite', 'size', 'url', 'duration', 'isGuidePreset',
  'sourceCreatedTime', 'createTime', 'updateTime',
] as const;

// Without AUTOINCREMENT: the id of the newest file may be given again after
// that file is deleted.
const columnsDdl = `(
  id INTEGER PRIMARY KEY,
  title TEXT DEFAULT '',
  titleModifiedByUser INTEGER DEFAULT 0,
  originType INTEGER,
  favorite INTEGER DEFAULT 0,
  size INTEGER DEFAULT 0,
  url TEXT DEFAULT '',
  duration INTEGER DEFAULT 0,
  isGuidePreset INTEGER DEFAULT 0,
  sourceCreatedTime INTEGER,
  createTime INTEGER,
  updateTime INTEGER
)`;

const RETIRED_COLUMNS = [
  'userId', 'segmentList', 'summaryText', 'transcriptRequestId', 'transcriptStatus', 'transcriptPreview',
  'transcriptCharCount', 'transcriptSegmentCount', 'transcriptResultVersion', 'summaryStatus', 'summaryPreview',
  'summaryCharCount', 'summaryResultVersion',
];

const INDEXES = [
  'CREATE INDEX IF NOT EXISTS idx_files_createTime ON files (createTime)',
  'CREATE INDEX IF NOT EXISTS idx_files_favorite_createTime ON files (favorite, createTime)',
];

// What a column of an old row becomes in the current table.
const DEFAULTS: Record<string, unknown> = { title: '', favorite: 0, size: 0, url: '', duration: 0 };
function migratedValue(column: (typeof FILES_COLUMNS)[number], row: Row): unknown {
  const v = row[column];
  if (column === 'titleModifiedByUser' || column === 'isGuidePreset') return storedFlag(v);
  if (column === 'sourceCreatedTime') return typeof v === 'number' && v > 0 ? v : null;
  if (v === undefined) return DEFAULTS[column] ?? null;
  return v;
}

async function rebuild(db: SqlPort): Promise<void> {
  await db.execute('BEGIN IMMEDIATE');
  try {
    const rows = await db.select('SELECT * FROM files ORDER BY id ASC');
    await db.execute('DROP TABLE IF EXISTS files_next');
    await db.execute(`CREATE TABLE files_next ${columnsDdl}`);
    await db.execute('DROP TABLE IF EXISTS files_backup');
    await db.execute('ALTER TABLE files RENAME TO files_backup');
    await db.execute('ALTER TABLE files_next RENAME TO files');
    const placeholders = FILES_COLUMNS.map((_, i) => '$' + (i + 1)).join(', ');
    const insert = `INSERT INTO files (${FILES_COLUMNS.join(', ')}) VALUES (${placeholders})`;
    for (const row of rows) await db.execute(insert, FILES_COLUMNS.map((c) => migratedValue(c, row)));
    // The old indexes went with the renamed table; they go with it now.
    await db.execute('DROP TABLE files_backup');
    for (const index of INDEXES) await db.execute(index);
    await db.execute('COMMIT');
  } catch (e) {
    await db.execute('ROLLBACK').catch(() => {});
    throw e;
  }
}

export async function initFilesSchema(db: SqlPort): Promise<void> {
  await db.execute(`CREATE TABLE IF NOT EXISTS files ${columnsDdl}`);
  const columns = await columnNames(db, 'files');
  if (columns.some((c) => RETIRED_COLUMNS.includes(c))) {
    await rebuild(db);
    return;
  }
  await addColumnIfMissing(db, 'files', 'titleModifiedByUser',
    'ALTER TABLE files ADD COLUMN titleModifiedByUser INTEGER DEFAULT 0');
  await addColumnIfMissing(db, 'files', 'isGuidePreset', 'ALTER TABLE files ADD COLUMN isGuidePreset INTEGER DEFAULT 0');
  await addColumnIfMissing(db, 'files', 'sourceCreatedTime', 'ALTER TABLE files ADD COLUMN sourceCreatedTime INTEGER');
  for (const index of INDEXES) await db.execute(index);
}
