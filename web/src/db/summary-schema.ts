// The summary tables and their migrations, up to the reconciliation of the
// built-in templates, which the template service adds as the repository's
// last step (repositories.ts).
import { storedFlag } from './flags';
import { promptVariant, type PromptVariant } from './prompt-variant';
import { addColumnIfMissing, columnNames, tableExists } from './schema';
import type { Row, SqlPort } from './sql-port';

const TABLES = [
  `CREATE TABLE IF NOT EXISTS summary_tasks (
    id TEXT PRIMARY KEY,
    fileId INTEGER NOT NULL,
    mode TEXT NOT NULL,
    templateId INTEGER NOT NULL,
    aiTitleEnabled INTEGER DEFAULT 0,
    triggerSource TEXT NOT NULL,
    initiatorUserId INTEGER,
    status TEXT NOT NULL,
    paramsJson TEXT DEFAULT '{}',
    promptSnapshotJson TEXT NOT NULL,
    transcriptContentJson TEXT NOT NULL DEFAULT '{"fileId":0,"text":"","resultVersion":0}',
    transcriptResultVersion INTEGER DEFAULT 0,
    queueTaskId TEXT,
    progress REAL DEFAULT 0,
    errorCode TEXT,
    createdAt INTEGER NOT NULL,
    startedAt INTEGER,
    completedAt INTEGER,
    previousResultKind TEXT,
    previousResultVersion INTEGER,
    updatedAt INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS summary_results (
    fileId INTEGER PRIMARY KEY,
    taskId TEXT NOT NULL,
    templateId INTEGER NOT NULL,
    mode TEXT NOT NULL,
    promptTitle TEXT NOT NULL,
    promptSource TEXT NOT NULL,
    transcriptResultVersion INTEGER DEFAULT 0,
    summaryText TEXT NOT NULL,
    preview TEXT DEFAULT '',
    charCount INTEGER DEFAULT 0,
    resultVersion INTEGER DEFAULT 1,
    generatedAt INTEGER NOT NULL,
    updatedAt INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS summary_file_params (
    fileId INTEGER PRIMARY KEY,
    mode TEXT NOT NULL,
    templateId INTEGER NOT NULL,
    aiTitleEnabled INTEGER DEFAULT 0,
    outputLanguage TEXT,
    updatedAt INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS summary_prompt_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    builtinKey TEXT,
    isBuiltin INTEGER NOT NULL DEFAULT 0,
    icon TEXT DEFAULT '',
    color TEXT DEFAULT '',
    title TEXT NOT NULL,
    titleEn TEXT NOT NULL DEFAULT '',
    titleJa TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL DEFAULT '',
    contentEn TEXT NOT NULL DEFAULT '',
    promptVariantsJson TEXT NOT NULL DEFAULT '[]',
    systemPromptText TEXT NOT NULL DEFAULT '',
    userPromptText TEXT NOT NULL DEFAULT '',
    builtinOutputTemplatesJson TEXT NOT NULL DEFAULT '{"zh":"","en":"","ja":""}',
    customOutputTemplateJson TEXT,
    outputTemplateTranslationsJson TEXT NOT NULL DEFAULT '[]',
    sort INTEGER NOT NULL DEFAULT 0,
    isModified INTEGER NOT NULL DEFAULT 0,
    isPromptModified INTEGER NOT NULL DEFAULT 0,
    isOutputTemplateModified INTEGER NOT NULL DEFAULT 0,
    isTitleModified INTEGER NOT NULL DEFAULT 0,
    isAppearanceModified INTEGER NOT NULL DEFAULT 0,
    isDeleted INTEGER NOT NULL DEFAULT 0,
    createdAt INTEGER NOT NULL,
    updatedAt INTEGER NOT NULL
  )`,
];

// [table, column, type and default], in the order they are added.
const ADDED_COLUMNS: Array<[string, string, string]> = [
  ['summary_tasks', 'paramsJson', "TEXT DEFAULT '{}'"],
  ['summary_prompt_templates', 'titleJa', "TEXT NOT NULL DEFAULT ''"],
  ['summary_prompt_templates', 'content', "TEXT NOT NULL DEFAULT ''"],
  ['summary_prompt_templates', 'contentEn', "TEXT NOT NULL DEFAULT ''"],
  ['summary_prompt_templates', 'promptVariantsJson', "TEXT NOT NULL DEFAULT '[]'"],
  ['summary_prompt_templates', 'systemPromptText', "TEXT NOT NULL DEFAULT ''"],
  ['summary_prompt_templates', 'userPromptText', "TEXT NOT NULL DEFAULT ''"],
  ['summary_prompt_templates', 'builtinOutputTemplatesJson', `TEXT NOT NULL DEFAULT '{"zh":"","en":"","ja":""}'`],
  ['summary_prompt_templates', 'customOutputTemplateJson', 'TEXT'],
  ['summary_prompt_templates', 'outputTemplateTranslationsJson', "TEXT NOT NULL DEFAULT '[]'"],
  ['summary_prompt_templates', 'isPromptModified', 'INTEGER NOT NULL DEFAULT 0'],
  ['summary_prompt_templates', 'isOutputTemplateModified', 'INTEGER NOT NULL DEFAULT 0'],
  ['summary_prompt_templates', 'isAppearanceModified', 'INTEGER NOT NULL DEFAULT 0'],
  ['summary_tasks', 'aiTitleEnabled', 'INTEGER DEFAULT 0'],
  ['summary_tasks', 'queueTaskId', 'TEXT'],
  ['summary_tasks', 'transcriptResultVersion', 'INTEGER DEFAULT 0'],
  ['summary_tasks', 'transcriptContentJson', `TEXT NOT NULL DEFAULT '{"fileId":0,"text":"","resultVersion":0}'`],
  ['summary_tasks', 'previousResultKind', 'TEXT'],
  ['summary_tasks', 'previousResultVersion', 'INTEGER'],
  ['summary_file_params', 'aiTitleEnabled', 'INTEGER DEFAULT 0'],
];

const INDEXES = [
  'CREATE INDEX IF NOT EXISTS idx_summary_tasks_fileId_updatedAt ON summary_tasks (fileId, updatedAt)',
  'CREATE INDEX IF NOT EXISTS idx_summary_tasks_status_updatedAt ON summary_tasks (status, updatedAt)',
  'CREATE INDEX IF NOT EXISTS idx_summary_file_params_updatedAt ON summary_file_params (updatedAt)',
  'CREATE UNIQUE INDEX IF NOT EXISTS idx_summary_prompt_templates_builtinKey ON summary_prompt_templates (builtinKey) WHERE builtinKey IS NOT NULL',
  'CREATE INDEX IF NOT EXISTS idx_summary_prompt_templates_sort ON summary_prompt_templates (isDeleted, sort)',
];

const OLD_PROMPT_COLUMNS = ['userPromptZh', 'userPromptEn', 'promptZh', 'promptEn'];

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const firstNonBlank = (...values: unknown[]) => values.map(text).find((t) => t !== '') ?? '';

function parseJson<T>(value: unknown, fallback: T): T {
  if (typeof value !== 'string') return fallback;
  try {
    return JSON.parse(value) as T;
  } catch {
    return fallback;
  }
}

const hasVariantWithText = (json: unknown) => {
  const list = parseJson<unknown>(json, []);
  return Array.isArray(list) && list.some((v) => v && typeof v === 'object' && text((v as Row).content) !== '');
};

// Step 4: the old prompt columns fill a blank content.
async function moveOldPromptColumns(db: SqlPort, columns: string[]): Promise<void> {
  if (!columns.includes('content') || !OLD_PROMPT_COLUMNS.some((c) => columns.includes(c))) return;
  const hasContentEn = columns.includes('contentEn');
  const rows = await db.select('SELECT * FROM summary_prompt_templates');
  for (const row of rows) {
    let content = typeof row.content === 'string' ? row.content : '';
    let contentEn = typeof row.contentEn === 'string' ? row.contentEn : '';
    let changed = false;
    if (text(content) === '') {
      const next = firstNonBlank(row.content, row.userPromptZh, row.userPromptEn, row.promptZh, row.promptEn);
      if (next !== '') [content, changed] = [next, true];
    }
    if (hasContentEn && text(contentEn) === '') {
      const next = firstNonBlank(row.contentEn, row.userPromptEn, row.promptEn);
      if (next !== '') [contentEn, changed] = [next, true];
    }
    if (!changed) continue;
    if (hasContentEn)
      await db.execute('UPDATE summary_prompt_templates SET content = $1, contentEn = $2, updatedAt = $3 WHERE id = $4', [
        content, contentEn, Date.now(), row.id,
      ]);
    else
      await db.execute('UPDATE summary_prompt_templates SET content = $1, updatedAt = $2 WHERE id = $3', [content, Date.now(), row.id]);
  }
}

// Step 5: custom or modified templates count as prompt- and output-modified.
async function settleModifiedFlags(db: SqlPort, columns: string[]): Promise<void> {
  if (!columns.includes('isPromptModified')) return;
  const modified = columns.includes('isModified') ? 'isBuiltin = 0 OR isModified = 1' : 'isBuiltin = 0';
  await db.execute(
    `UPDATE summary_prompt_templates SET isPromptModified = 1 WHERE (isPromptModified IS NULL OR isPromptModified <> 1) AND (${modified})`,
  );
  if (columns.includes('isOutputTemplateModified'))
    await db.execute(
      'UPDATE summary_prompt_templates SET isOutputTemplateModified = isPromptModified WHERE isOutputTemplateModified IS NOT isPromptModified',
    );
}

// Step 6: rows without a variant with text get theirs from content and contentEn.
async function fillPromptVariants(db: SqlPort): Promise<void> {
  const rows = await db.select('SELECT * FROM summary_prompt_templates');
  for (const row of rows) {
    if (hasVariantWithText(row.promptVariantsJson)) continue;
    const language = text(row.contentLanguage) || 'zh';
    const variants = [promptVariant(language, text(row.content))];
    if (text(row.contentEn) !== '') variants.push(promptVariant('en', text(row.contentEn)));
    const kept = variants.filter((v) => v.content !== '');
    if (kept.length === 0) continue;
    await db.execute('UPDATE summary_prompt_templates SET promptVariantsJson = $1 WHERE id = $2', [JSON.stringify(kept), row.id]);
  }
}

function legacyVariants(row: Row, language: string): PromptVariant[] {
  const custom = text(row.content);
  if (custom !== '') return [promptVariant(language, custom)];
  return [
    promptVariant('zh', firstNonBlank(row.userPromptZh, row.promptZh)),
    promptVariant('en', firstNonBlank(row.userPromptEn, row.promptEn)),
  ].filter((v) => v.content !== '');
}

// Step 7: rows of the older "prompts" table, once, never over an existing id.
async function importLegacyPrompts(db: SqlPort): Promise<boolean> {
  if (!(await tableExists(db, 'prompts'))) return false;
  let imported = false;
  const rows = await db.select('SELECT * FROM prompts');
  const now = Date.now();
  for (const row of rows) {
    const id = typeof row.id === 'number' ? row.id : Number(row.id);
    if (!Number.isInteger(id) || id <= 0) continue;
    const language = text(row.contentLanguage) || 'zh';
    const content = firstNonBlank(row.content, row.userPromptZh, row.userPromptEn, row.promptZh, row.promptEn);
    const contentEn = firstNonBlank(row.contentEn, row.userPromptEn, row.promptEn);
    const title = typeof row.title === 'string' ? row.title : '';
    const promptModified = row.isPromptModified ?? row.isModified;
    const values = [
      id,
      typeof row.builtinKey === 'string' ? row.builtinKey : null,
      row.isBuiltin === 1 ? 1 : 0,
      typeof row.icon === 'string' ? row.icon : '',
      typeof row.color === 'string' ? row.color : '',
      title,
      (typeof row.titleEn === 'string' && row.titleEn) || title,
      title,
      content,
      contentEn,
      JSON.stringify(legacyVariants(row, language)),
      firstNonBlank(row.systemPromptEn, row.systemPromptZh),
      '',
      JSON.stringify({ zh: content, en: contentEn, ja: '' }),
      content !== '' ? JSON.stringify({ language, content }) : null,
      '[]',
      typeof row.sort === 'number' ? row.sort : 0,
      storedFlag(row.isModified),
      storedFlag(promptModified),
      storedFlag(promptModified),
      storedFlag(row.isTitleModified),
      0,
      storedFlag(row.isDeleted),
      row.createdAt ?? row.createTime ?? now,
      row.updatedAt ?? row.updateTime ?? now,
    ];
    const r = await db.execute(
      `INSERT OR IGNORE INTO summary_prompt_templates (id, builtinKey, isBuiltin, icon, color, title, titleEn, titleJa,
        content, contentEn, promptVariantsJson, systemPromptText, userPromptText, builtinOutputTemplatesJson,
        customOutputTemplateJson, outputTemplateTranslationsJson, sort, isModified, isPromptModified,
        isOutputTemplateModified, isTitleModified, isAppearanceModified, isDeleted, createdAt, updatedAt)
       VALUES (${values.map((_, i) => '$' + (i + 1)).join(', ')})`,
      values,
    );
    if (r.rowsAffected > 0) imported = true;
  }
  return imported;
}

export async function initSummarySchema(db: SqlPort): Promise<void> {
  for (const table of TABLES) await db.execute(table);
  for (const [table, column, type] of ADDED_COLUMNS)
    await addColumnIfMissing(db, table, column, `ALTER TABLE ${table} ADD COLUMN ${column} ${type}`);
  for (const index of INDEXES) await db.execute(index);
  const columns = await columnNames(db, 'summary_prompt_templates');
  await moveOldPromptColumns(db, columns);
  await settleModifiedFlags(db, columns);
  await fillPromptVariants(db);
  // Imported rows obey the flag rule at once; otherwise the next start
  // would change them.
  if (await importLegacyPrompts(db)) await settleModifiedFlags(db, columns);
}
