// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FILES_COLUMNS, initFilesSchema } from './files-schema';
import { createRepositories } from './repositories';
import type { SqlPort } from './sql-port';
import { initSummarySchema } from './summary-schema';
import { initTranscriptionSchema } from './transcription-schema';
import { dumpDatabase, tempDatabase, type TempDatabase } from './testing/temp-database';

let current: TempDatabase | undefined;
const open = (fixture?: string) => (current = tempDatabase(fixture));
afterEach(() => {
  current?.remove();
  current = undefined;
  vi.restoreAllMocks();
});

const columnsOf = (t: TempDatabase, table: string) =>
  (t.port.db.prepare(`PRAGMA table_info(${table})`).all() as Array<{ name: string }>).map((c) => c.name);
const indexesOf = (t: TempDatabase, table: string) =>
  (t.port.db.prepare(`SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL ORDER BY name`).all(table) as Array<{ name: string }>).map((r) => r.name);

describe('files migrations', () => {
  it('rebuilds a table with retired columns into exactly the twelve columns, rows kept', async () => {
    const t = open('legacy-files-with-transcript-columns.sql');
    await initFilesSchema(t.port);
    expect(columnsOf(t, 'files')).toEqual([...FILES_COLUMNS]);
    expect(t.port.db.prepare('SELECT * FROM files ORDER BY id').all()).toEqual([
      { id: 3, title: 'Weekly sync', titleModifiedByUser: 1, originType: 0, favorite: 1, size: 2048, url: 'asset://localhost/%2Fd%2Faudio%2Fa.wav', duration: 61.5, isGuidePreset: 0, sourceCreatedTime: 1700000000000, createTime: 1700000001000, updateTime: 1700000002000 },
      { id: 7, title: '面谈 记录', titleModifiedByUser: 1, originType: 1, favorite: 0, size: 10, url: 'asset://localhost/%2Fd%2Faudio%2Fb.m4a', duration: 3, isGuidePreset: 1, sourceCreatedTime: null, createTime: 1700000003000, updateTime: 1700000004000 },
      { id: 12, title: 'Phone note', titleModifiedByUser: 0, originType: 2, favorite: 0, size: 0, url: 'asset://localhost/%2Fd%2Faudio%2Fc.mp3', duration: 1, isGuidePreset: 0, sourceCreatedTime: null, createTime: 1700000005000, updateTime: 1700000006000 },
    ]);
    expect(indexesOf(t, 'files')).toEqual(['idx_files_createTime', 'idx_files_favorite_createTime']);
    expect(t.port.db.prepare("SELECT name FROM sqlite_master WHERE name IN ('files_next', 'files_backup')").all()).toEqual([]);
  });

  it('adds a missing isGuidePreset as 0 on every row without rebuilding', async () => {
    const t = open('files-without-guide-preset.sql');
    await initFilesSchema(t.port);
    expect(columnsOf(t, 'files')).toEqual([
      'id', 'title', 'titleModifiedByUser', 'originType', 'favorite', 'size', 'url', 'duration', 'createTime', 'updateTime',
      'isGuidePreset', 'sourceCreatedTime',
    ]);
    expect(t.port.db.prepare('SELECT id, isGuidePreset, sourceCreatedTime FROM files ORDER BY id').all()).toEqual([
      { id: 1, isGuidePreset: 0, sourceCreatedTime: null },
      { id: 2, isGuidePreset: 0, sourceCreatedTime: null },
    ]);
    expect(t.port.log.some((q) => q.includes('RENAME'))).toBe(false);
  });

  it.each([
    ['the insert of a row', (q: string) => q.startsWith('INSERT INTO files')],
    ['dropping the backup', (q: string) => q === 'DROP TABLE files_backup'],
    ['the second index', (q: string) => q.includes('idx_files_favorite_createTime')],
  ])('leaves the legacy table and rows as they were when %s fails, and rebuilds at the next start', async (_n, failing) => {
    const t = open('legacy-files-with-transcript-columns.sql');
    const before = dumpDatabase(t.port);
    t.port.failWhen = (q) => (failing(q) ? new Error('disk I/O error') : undefined);
    await expect(initFilesSchema(t.port)).rejects.toThrow('disk I/O error');
    expect(dumpDatabase(t.port)).toEqual(before);
    expect(t.port.db.inTransaction).toBe(false);
    t.port.failWhen = undefined;
    await initFilesSchema(t.port);
    expect(columnsOf(t, 'files')).toEqual([...FILES_COLUMNS]);
  });
});

describe('every start', () => {
  it.each([
    ['a fresh database', undefined],
    ['legacy files', 'legacy-files-with-transcript-columns.sql'],
    ['legacy templates', 'legacy-prompt-templates.sql'],
  ])('changes nothing in %s at the second start', async (_n, fixture) => {
    const t = open(fixture);
    const init = async () => {
      await initFilesSchema(t.port);
      await initTranscriptionSchema(t.port);
      await initSummarySchema(t.port);
    };
    await init();
    const first = dumpDatabase(t.port);
    const logged = t.port.log.length;
    await init();
    expect(dumpDatabase(t.port)).toEqual(first);
    // Nothing is added, renamed, dropped or rebuilt.
    expect(t.port.log.slice(logged).filter((q) => /ALTER|DROP|RENAME|BEGIN|INSERT INTO files/.test(q))).toEqual([]);
  });

  it('creates every table and index of a fresh database', async () => {
    const t = open();
    await initFilesSchema(t.port);
    await initTranscriptionSchema(t.port);
    await initSummarySchema(t.port);
    const names = (type: string) =>
      (t.port.db.prepare(`SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name`).all(type) as Array<{ name: string }>).map((r) => r.name);
    expect(names('table')).toEqual([
      'files', 'summary_file_params', 'summary_prompt_templates', 'summary_results', 'summary_tasks',
      'transcription_file_params', 'transcription_results', 'transcription_tasks',
    ]);
    expect(names('index')).toEqual([
      'idx_files_createTime', 'idx_files_favorite_createTime', 'idx_summary_file_params_updatedAt',
      'idx_summary_prompt_templates_builtinKey', 'idx_summary_prompt_templates_sort', 'idx_summary_tasks_fileId_updatedAt',
      'idx_summary_tasks_status_updatedAt', 'idx_transcription_file_params_updatedAt',
      'idx_transcription_tasks_fileId_updatedAt', 'idx_transcription_tasks_status_updatedAt',
    ]);
  });

  it('adds the later task columns to an older transcription table', async () => {
    const t = open();
    t.port.db.exec(`CREATE TABLE transcription_tasks (id TEXT PRIMARY KEY, fileId INTEGER NOT NULL, mode TEXT NOT NULL,
      triggerSource TEXT NOT NULL, initiatorUserId INTEGER, status TEXT NOT NULL, paramsJson TEXT NOT NULL, serverTaskId TEXT,
      progress REAL DEFAULT 0, errorCode TEXT, createdAt INTEGER NOT NULL, startedAt INTEGER, completedAt INTEGER,
      lastPollAt INTEGER, updatedAt INTEGER NOT NULL);
      INSERT INTO transcription_tasks (id, fileId, mode, triggerSource, status, paramsJson, createdAt, updatedAt)
      VALUES ('t1', 1, 'local', 'manualRetranscribe', 'queued', '{}', 1, 1);`);
    await initTranscriptionSchema(t.port);
    expect(columnsOf(t, 'transcription_tasks').slice(-2)).toEqual(['audioDurationMinutes', 'queueTaskId']);
    expect(t.port.db.prepare('SELECT audioDurationMinutes, queueTaskId FROM transcription_tasks').get()).toEqual({ audioDurationMinutes: 0, queueTaskId: null });
  });
});

describe('summary migrations', () => {
  const templates = (t: TempDatabase) =>
    t.port.db.prepare('SELECT * FROM summary_prompt_templates ORDER BY id').all() as Array<Record<string, unknown>>;

  it('fills a blank content from the old prompt columns and stamps the change', async () => {
    const t = open('legacy-prompt-templates.sql');
    const before = Date.now();
    await initSummarySchema(t.port);
    const [mine, lecture] = templates(t);
    expect(mine).toMatchObject({ content: '我的提纲', contentEn: 'English outline' });
    expect(mine!.updatedAt).toBeGreaterThanOrEqual(before);
    expect(lecture).toMatchObject({ content: '## 主题', contentEn: '## Theme', updatedAt: 100 });
  });

  it('marks custom and modified templates as prompt- and output-modified', async () => {
    const t = open('legacy-prompt-templates.sql');
    await initSummarySchema(t.port);
    const flags = templates(t).map((r) => [r.id, r.isPromptModified, r.isOutputTemplateModified]);
    expect(flags.slice(0, 3)).toEqual([
      [1, 1, 1],
      [2, 0, 0],
      [3, 1, 1],
    ]);
  });

  it('builds prompt variants from content and contentEn where none has text', async () => {
    const t = open('legacy-prompt-templates.sql');
    await initSummarySchema(t.port);
    const variants = templates(t).map((r) => JSON.parse(r.promptVariantsJson as string));
    expect(variants[0].map((v: { language: string; content: string }) => [v.language, v.content])).toEqual([
      ['zh', '我的提纲'],
      ['en', 'English outline'],
    ]);
    expect(variants[0][1]).toEqual({
      language: 'en', content: 'English outline', matchAudioLanguage: true, transcriptBegin: '[Transcript Begins]',
      createdTimeLabel: 'Following content created time: ', transcriptEnd: '[Transcript Ends]', defaultSpeakerLabel: 'Speaker',
      defaultSpeakerAliases: ['说话人', '发言人', 'Speaker'],
    });
    // No contentEn: one variant only.
    expect(variants[2].map((v: { language: string }) => v.language)).toEqual(['zh']);
  });

  it('imports the legacy prompts once, never over an existing id, and leaves the old table', async () => {
    const t = open('legacy-prompt-templates.sql');
    const before = Date.now();
    await initSummarySchema(t.port);
    const rows = templates(t);
    expect(rows.map((r) => r.id)).toEqual([1, 2, 3, 8, 9]);
    expect(rows[0]).toMatchObject({ title: 'Mine', icon: 'flag.fill' });
    expect(rows[3]).toMatchObject({
      title: 'Old custom', titleEn: 'Old custom', titleJa: 'Old custom', content: 'Custom outline', contentEn: '',
      systemPromptText: '系统', userPromptText: '', builtinOutputTemplatesJson: '{"zh":"Custom outline","en":"","ja":""}',
      customOutputTemplateJson: '{"language":"en","content":"Custom outline"}', outputTemplateTranslationsJson: '[]',
      sort: 4, isModified: 1, isPromptModified: 1, isOutputTemplateModified: 1, isTitleModified: 1, isAppearanceModified: 0,
      isDeleted: 0, createdAt: 50, updatedAt: 60, icon: '', color: '', builtinKey: null, isBuiltin: 0,
    });
    expect(JSON.parse(rows[3]!.promptVariantsJson as string).map((v: { language: string; content: string }) => [v.language, v.content])).toEqual([['en', 'Custom outline']]);
    expect(rows[4]).toMatchObject({
      title: 'Per language', titleEn: 'Per language EN', content: '中文提纲', contentEn: 'English one', systemPromptText: 'sys en',
      customOutputTemplateJson: '{"language":"zh","content":"中文提纲"}', isDeleted: 1, isModified: 0,
      // A custom template: prompt- and output-modified at once, as the earlier rows.
      isPromptModified: 1, isOutputTemplateModified: 1,
    });
    expect(rows[4]!.createdAt).toBeGreaterThanOrEqual(before);
    expect(JSON.parse(rows[4]!.promptVariantsJson as string).map((v: { language: string; content: string }) => [v.language, v.content])).toEqual([
      ['zh', '中文提纲'],
      ['en', 'English one'],
    ]);
    expect(t.port.db.prepare('SELECT COUNT(*) AS n FROM prompts').get()).toEqual({ n: 4 });
  });

  it('runs the reconciliation step last', async () => {
    const t = open();
    const steps: string[] = [];
    const reconcileBuiltinTemplates = async (db: SqlPort) => {
      steps.push('reconcile');
      expect(await db.select('PRAGMA table_info(summary_prompt_templates)')).toHaveLength(25);
    };
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    await createRepositories(t.port, { summary: [reconcileBuiltinTemplates] }).summary.ensureInitialized();
    expect(steps).toEqual(['reconcile']);
  });
});

describe('repository initialisation', () => {
  it('shares one run among concurrent callers and retries after a failure', async () => {
    const t = open();
    const repos = createRepositories(t.port);
    t.port.failWhen = (q) => (q.startsWith('CREATE TABLE IF NOT EXISTS files') ? new Error('database is locked') : undefined);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    const a = repos.files.ensureInitialized();
    const b = repos.files.ensureInitialized();
    await expect(a).rejects.toThrow('database is locked');
    await expect(b).rejects.toThrow('database is locked');
    expect(t.port.log.filter((q) => q.startsWith('CREATE TABLE IF NOT EXISTS files'))).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith('[repo:files] init failed: database is locked');
    t.port.failWhen = undefined;
    await Promise.all([repos.files.ensureInitialized(), repos.files.ensureInitialized()]);
    const creates = t.port.log.filter((q) => q.startsWith('CREATE TABLE IF NOT EXISTS files')).length;
    await repos.files.ensureInitialized();
    expect(t.port.log.filter((q) => q.startsWith('CREATE TABLE IF NOT EXISTS files'))).toHaveLength(creates);
    expect(creates).toBe(2);
  });
});
