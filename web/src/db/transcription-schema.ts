// The transcription tables and their migrations.
import { addColumnIfMissing } from './schema';
import type { SqlPort } from './sql-port';

const TABLES = [
  `CREATE TABLE IF NOT EXISTS transcription_tasks (
    id TEXT PRIMARY KEY,
    fileId INTEGER NOT NULL,
    mode TEXT NOT NULL,
    triggerSource TEXT NOT NULL,
    initiatorUserId INTEGER,
    status TEXT NOT NULL,
    paramsJson TEXT NOT NULL,
    audioDurationMinutes REAL DEFAULT 0,
    serverTaskId TEXT,
    queueTaskId TEXT,
    progress REAL DEFAULT 0,
    errorCode TEXT,
    createdAt INTEGER NOT NULL,
    startedAt INTEGER,
    completedAt INTEGER,
    lastPollAt INTEGER,
    updatedAt INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS transcription_results (
    fileId INTEGER PRIMARY KEY,
    taskId TEXT NOT NULL,
    mode TEXT NOT NULL,
    language TEXT,
    model TEXT NOT NULL,
    segmentsJson TEXT NOT NULL,
    speakerAliasesJson TEXT NOT NULL,
    preview TEXT DEFAULT '',
    charCount INTEGER DEFAULT 0,
    segmentCount INTEGER DEFAULT 0,
    resultVersion INTEGER DEFAULT 1,
    generatedAt INTEGER NOT NULL,
    updatedAt INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS transcription_file_params (
    fileId INTEGER PRIMARY KEY,
    mode TEXT NOT NULL,
    languageMode TEXT NOT NULL,
    language TEXT,
    model TEXT NOT NULL,
    updatedAt INTEGER NOT NULL
  )`,
];

const INDEXES = [
  'CREATE INDEX IF NOT EXISTS idx_transcription_tasks_fileId_updatedAt ON transcription_tasks (fileId, updatedAt)',
  'CREATE INDEX IF NOT EXISTS idx_transcription_tasks_status_updatedAt ON transcription_tasks (status, updatedAt)',
  'CREATE INDEX IF NOT EXISTS idx_transcription_file_params_updatedAt ON transcription_file_params (updatedAt)',
];

export async function initTranscriptionSchema(db: SqlPort): Promise<void> {
  for (const table of TABLES) await db.execute(table);
  await addColumnIfMissing(db, 'transcription_tasks', 'audioDurationMinutes',
    'ALTER TABLE transcription_tasks ADD COLUMN audioDurationMinutes REAL DEFAULT 0');
  await addColumnIfMissing(db, 'transcription_tasks', 'queueTaskId', 'ALTER TABLE transcription_tasks ADD COLUMN queueTaskId TEXT');
  for (const index of INDEXES) await db.execute(index);
}
