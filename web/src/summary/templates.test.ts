// The templates over a real SQLite file: the start-up reconciliation with
// the built-in set and the template service.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRepositories, promptVariant } from '../db';
import { tempDatabase, type TempDatabase } from '../db/testing/temp-database';
import { createDomainBuses, type DomainEvent } from '../events';
import { MemoryWindows } from '../native/testing/memory-windows';
import { readSummarySettings, writeSummarySettings } from '../settings';
import { BUILTIN_TEMPLATES, GENERIC_PROMPTS, MEETING_MINUTES_KEY } from './builtin-templates';
import { summaryFeature } from './summary-feature';
import { SummaryTemplateService } from './template-service';
import { builtinFields, insertTemplate, readTemplates } from './template-rows';

let db: TempDatabase;
let events: DomainEvent[];

beforeEach(() => {
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  localStorage.clear();
  db = tempDatabase();
});
afterEach(() => {
  db.remove();
  vi.restoreAllMocks();
});

/** A program start over the database: the repositories with the summary's last step, then the service. */
async function start(language = 'en') {
  const repositories = createRepositories(db.port, { summary: [summaryFeature.repositorySteps!.summary!] });
  for (const name of ['files', 'transcription', 'summary'] as const) await repositories[name].ensureInitialized();
  const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
  events = [];
  buses.summary.subscribe('domain:summary-template-changed', (e) => events.push(e));
  const service = new SummaryTemplateService({ db: db.port, init: repositories.summary, bus: buses.summary, interfaceLanguage: () => language });
  await service.initDefaultTemplate();
  return service;
}

const keysInOrder = async (s: SummaryTemplateService) => (await s.listVisibleSummaryTemplates()).map((t) => t.builtinKey ?? t.title);
const rowsOf = () => db.port.db.prepare('SELECT * FROM summary_prompt_templates ORDER BY id').all() as Array<Record<string, unknown>>;

describe('the start-up reconciliation', () => {
  it('gives a fresh database the five built-ins in order, meeting minutes the default', async () => {
    const s = await start();
    const visible = await s.listVisibleSummaryTemplates();
    expect(visible.map((t) => [t.builtinKey, t.titleEn, t.sort, t.icon, t.color])).toEqual(
      BUILTIN_TEMPLATES.map((d, i) => [d.key, d.titleEn, i, d.icon, d.color]),
    );
    expect(visible.every((t) => t.promptVariants.map((v) => v.language).join() === 'zh,en,ja')).toBe(true);
    expect(readSummarySettings().defaultTemplateId).toBe(visible.find((t) => t.builtinKey === MEETING_MINUTES_KEY)!.id);
    expect((await s.getDefaultSummaryTemplate())!.builtinKey).toBe(MEETING_MINUTES_KEY);
    // A second start changes nothing and adds nothing.
    const before = rowsOf().map(({ updatedAt: _u, ...r }) => r);
    await start();
    expect(rowsOf().map(({ updatedAt: _u, ...r }) => r)).toEqual(before);
  });

  it('keeps a modified built-in\u2019s title and output template, gives it the new prompts and empties its cache', async () => {
    await start();
    const lecture = rowsOf().find((r) => r.builtinKey === 'builtin-lecture')!;
    // As an older version left it: its own title and template, older prompts and built-in templates, a cached translation.
    db.port.db
      .prepare(
        `UPDATE summary_prompt_templates SET title = '我的讲座', titleEn = 'My lecture', isTitleModified = 1, isOutputTemplateModified = 1,
         isPromptModified = 1, isModified = 1, customOutputTemplateJson = '{"language":"en","content":"## Mine"}',
         promptVariantsJson = '[{"language":"en","content":"## Mine"}]', systemPromptText = 'old system', userPromptText = 'old user',
         builtinOutputTemplatesJson = '{"zh":"old","en":"old","ja":"old"}',
         outputTemplateTranslationsJson = '[{"audioLanguageCode":"fr","sourceLanguage":"en","sourceFingerprint":"f","template":"## Le mien","updatedAt":1}]'
         WHERE id = ?`,
      )
      .run(lecture.id);
    const s = await start();
    const t = (await s.getSummaryTemplateForEdit(Number(lecture.id)))!;
    const def = BUILTIN_TEMPLATES.find((d) => d.key === 'builtin-lecture')!;
    expect(t).toMatchObject({
      title: '我的讲座',
      titleEn: 'My lecture',
      systemPromptText: def.systemPromptText,
      userPromptText: def.userPromptText,
      builtinOutputTemplates: def.outputTemplates,
      customOutputTemplate: { language: 'en', content: '## Mine' },
      outputTemplateTranslations: [],
      contentEn: '## Mine',
      isModified: 1,
      isTitleModified: 1,
      isOutputTemplateModified: 1,
    });
    expect(t.promptVariants.map((v) => [v.language, v.content])).toEqual([['en', '## Mine']]);
  });

  it('keeps the cache of a built-in whose shipped templates did not change', async () => {
    await start();
    const id = rowsOf().find((r) => r.builtinKey === MEETING_MINUTES_KEY)!.id;
    const cache = '[{"audioLanguageCode":"fr","sourceLanguage":"en","sourceFingerprint":"f","template":"x","updatedAt":1}]';
    db.port.db.prepare('UPDATE summary_prompt_templates SET outputTemplateTranslationsJson = ? WHERE id = ?').run(cache, id);
    const s = await start();
    expect((await s.getSummaryTemplateForEdit(Number(id)))!.outputTemplateTranslations).toHaveLength(1);
  });

  it('deletes an unmodified retired built-in, makes a modified one a user template, renumbers 0..n', async () => {
    await start();
    const retired = (key: string, modified: number, sort: number) =>
      insertTemplate(db.port, {
        ...builtinFields(BUILTIN_TEMPLATES[0]!, { sort, createdAt: 1, updatedAt: 1 }),
        builtinKey: key,
        title: key,
        customOutputTemplate: { language: 'zh', content: '## ' + key },
        isModified: modified as 0 | 1,
      });
    const soap = await retired('builtin-medical-soap', 0, 7);
    const sales = await retired('builtin-sales-client-visit', 1, 9);
    const s = await start();
    const rows = rowsOf();
    expect(rows.find((r) => r.id === soap)).toMatchObject({ isDeleted: 1, builtinKey: 'builtin-medical-soap' });
    expect(rows.find((r) => r.id === sales)).toMatchObject({
      builtinKey: null,
      isBuiltin: 0,
      isDeleted: 0,
      systemPromptText: GENERIC_PROMPTS.systemPromptText,
      builtinOutputTemplatesJson: '{"zh":"","en":"","ja":""}',
      isModified: 1,
    });
    const visible = await s.listVisibleSummaryTemplates();
    expect(visible.map((t) => t.sort)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(visible.at(-1)!.id).toBe(sales);
  });

  it('adds a built-in that is missing after the highest sort', async () => {
    await start();
    db.port.db.prepare("DELETE FROM summary_prompt_templates WHERE builtinKey = 'builtin-podcast'").run();
    const s = await start();
    expect(await keysInOrder(s)).toEqual(['builtin-meeting-minutes', 'builtin-lecture', 'builtin-interview-summary', 'builtin-class-notes', 'builtin-podcast']);
  });
});

describe('the template service', () => {
  const input = (title: string, content = '## ' + title) => ({ title, content });

  it('creates a template first and as the default, with the generic prompts', async () => {
    const s = await start('en');
    const { templateId, defaultTemplateId } = await s.createCustomSummaryTemplate({ ...input('  Standup  ', '  ## Yesterday  '), icon: 'nope', color: 'teal' });
    expect(defaultTemplateId).toBe(templateId);
    expect(readSummarySettings().defaultTemplateId).toBe(templateId);
    const [first, ...rest] = await s.listVisibleSummaryTemplates();
    expect(first).toMatchObject({
      id: templateId,
      title: 'Standup',
      titleEn: 'Standup',
      titleJa: 'Standup',
      sort: 0,
      icon: 'text.page.fill',
      color: 'teal',
      userPromptText: GENERIC_PROMPTS.userPromptText,
      customOutputTemplate: { language: 'en', content: '## Yesterday' },
      contentEn: '## Yesterday',
      isModified: 1,
      isTitleModified: 1,
      isAppearanceModified: 0,
    });
    expect(rest.map((t) => t.sort)).toEqual([1, 2, 3, 4, 5]);
    expect(events.at(-1)!.payload).toEqual({ templateId, changedFields: ['title', 'titleEn', 'content', 'promptVariants', 'icon', 'color', 'sort'] });
    expect(events.at(-1)!.aggregateId).toBe('summary-template:' + templateId);
    await expect(s.createCustomSummaryTemplate(input(' ', 'x'))).rejects.toThrow('Create custom summary template failed: Summary template title and content are required');
    await expect(s.createCustomSummaryTemplate({ title: 3 } as never)).rejects.toThrow('Invalid createCustomSummaryTemplate payload');
  });

  it('reorders: the first becomes the default; wrong lists fail with their reason', async () => {
    const s = await start();
    const ids = (await s.listVisibleSummaryTemplates()).map((t) => t.id);
    const reversed = [...ids].reverse();
    expect(await s.reorderSummaryTemplates(reversed)).toEqual({ defaultTemplateId: reversed[0] });
    expect((await s.listVisibleSummaryTemplates()).map((t) => t.id)).toEqual(reversed);
    expect(readSummarySettings().defaultTemplateId).toBe(reversed[0]);
    expect(events.at(-1)!.aggregateId).toBe('summary-template:module');
    await expect(s.reorderSummaryTemplates([ids[0]!, ids[0]!, ids[1]!, ids[1]!])).rejects.toThrow(
      `Reorder summary templates failed: Summary template reorder ids contain duplicates: ${ids[0]},${ids[1]}`,
    );
    await expect(s.reorderSummaryTemplates([0])).rejects.toThrow('Reorder summary templates failed: Summary template reorder ids must be positive integers');
    await expect(s.reorderSummaryTemplates(ids.slice(1))).rejects.toThrow('must match current visible template ids');
    await expect(s.reorderSummaryTemplates(['1'] as never)).rejects.toThrow('Invalid reorderSummaryTemplates payload');
    expect(await s.reorderSummaryTemplates([])).toEqual({ defaultTemplateId: reversed[0] });
  });

  it('deleting the default leaves none, and a later start picks none', async () => {
    const s = await start();
    const def = readSummarySettings().defaultTemplateId!;
    const other = (await s.listVisibleSummaryTemplates())[1]!.id;
    expect(await s.softDeleteSummaryTemplate(other)).toEqual({ defaultTemplateCleared: false });
    expect(await s.softDeleteSummaryTemplate(def)).toEqual({ defaultTemplateCleared: true });
    expect(readSummarySettings().defaultTemplateId).toBeNull();
    await start();
    expect(readSummarySettings().defaultTemplateId).toBeNull();
    await expect(s.softDeleteSummaryTemplate(999)).rejects.toThrow('Soft delete summary template failed: Summary template not found: 999');
    await expect(s.softDeleteSummaryTemplate(-1)).rejects.toThrow('Invalid softDeleteSummaryTemplate payload');
  });

  it('editing only a built-in\u2019s content keeps its three titles and makes the content its own', async () => {
    const s = await start('en');
    const minutes = (await s.listVisibleSummaryTemplates())[0]!;
    await s.updateSummaryTemplate(minutes.id, { title: 'Meeting Minutes', content: '## Just decisions' });
    const t = (await s.getSummaryTemplateForEdit(minutes.id))!;
    expect([t.title, t.titleEn, t.titleJa, t.isTitleModified]).toEqual(['会议纪要', 'Meeting Minutes', '会議議事録', 0]);
    expect(t).toMatchObject({ isOutputTemplateModified: 1, isModified: 1, customOutputTemplate: { language: 'en', content: '## Just decisions' }, outputTemplateTranslations: [] });
    await s.updateSummaryTemplate(minutes.id, { title: 'Decisions', content: '## Just decisions' });
    expect((await s.getSummaryTemplateForEdit(minutes.id))!).toMatchObject({ title: 'Decisions', titleEn: 'Meeting Minutes', isTitleModified: 1 });
    await expect(s.updateSummaryTemplate(minutes.id, input('x', ' '))).rejects.toThrow('Update summary template failed: Summary template title and content are required');
    await expect(s.getSummaryTemplateForEdit(0)).rejects.toThrow('Invalid summary template id: 0');
  });

  it('resets one built-in, and all of them deleting the user\u2019s own', async () => {
    const s = await start('en');
    const minutes = (await s.listVisibleSummaryTemplates())[0]!;
    await s.updateSummaryTemplate(minutes.id, { title: 'Decisions', content: '## Mine', color: 'red' });
    await s.resetBuiltinSummaryTemplate(minutes.id);
    expect((await s.getSummaryTemplateForEdit(minutes.id))!).toMatchObject({ title: '会议纪要', color: 'blue', isModified: 0, isTitleModified: 0, isAppearanceModified: 0 });
    const { templateId } = await s.createCustomSummaryTemplate(input('Mine'));
    await expect(s.resetBuiltinSummaryTemplate(templateId)).rejects.toThrow(`Summary template ${templateId} is not a builtin template`);
    await s.softDeleteSummaryTemplate(minutes.id);
    const reset = await s.resetBuiltinSummaryTemplatesToDefault();
    expect(reset.defaultTemplateId).toBe(minutes.id);
    expect(await keysInOrder(s)).toEqual(BUILTIN_TEMPLATES.map((d) => d.key));
    expect((await readTemplates(db.port, 'WHERE id = $1', [templateId]))[0]!.isDeleted).toBe(1);
    expect(readSummarySettings().defaultTemplateId).toBe(minutes.id);
  });

  it('runs writes one after another: a failing one does not stop the next', async () => {
    const s = await start();
    writeSummarySettings({ defaultTemplateId: 1 });
    const failing = s.softDeleteSummaryTemplate(4242);
    const next = s.createCustomSummaryTemplate({ title: 'After', content: 'x', promptVariant: promptVariant('ja', 'x') });
    await expect(failing).rejects.toThrow('not found');
    expect((await next).templateId).toBeGreaterThan(0);
    expect((await s.listVisibleSummaryTemplates())[0]!.customOutputTemplate).toEqual({ language: 'ja', content: 'x' });
  });
});
