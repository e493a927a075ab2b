// The summary templates of "main-page": listing, editing, ordering,
// deleting and restoring them, every write one after another on a single
// chain, each change announced as "domain:summary-template-changed". The
// summary settings keep the default template.
//
// Guaranteed: writes run in call order and a failed one does not stop the
// later ones; every failure names its operation ("<action> failed: ...").
// Thread rule: a page has one thread.
import { promptVariant, type PromptVariant, type RepositoryInit, type SqlPort } from '../db';
import type { DomainBus, SummaryEvents } from '../events';
import { errorText } from '../native';
import { readSummarySettings, writeSummarySettings, type SummarySettings } from '../settings';
import { BUILTIN_TEMPLATES, EMPTY_OUTPUT_TEMPLATES, GENERIC_PROMPTS, MEETING_MINUTES_KEY, builtinDefinition } from './builtin-templates';
import { SummaryEventType } from './summary-events';
import { checkedAppearance } from './template-appearance';
import { isRecord, titleIn, type OutputTemplateTranslation, type SummaryTemplate } from './template-record';
import { builtinFields, insertTemplate, readTemplates, writeTemplate } from './template-rows';

export interface TemplateInput {
  title: string;
  titleEn?: string;
  content: string;
  icon?: string;
  color?: string;
  promptVariant?: PromptVariant;
  isPromptModified?: number;
  isTitleModified?: number;
  shouldUpdateContent?: boolean;
  effectiveInterfaceLanguage?: string;
  systemPromptText?: string;
  userPromptText?: string;
}

export interface TemplateServiceDeps {
  db: SqlPort;
  init: RepositoryInit;
  bus: DomainBus<SummaryEvents>;
  interfaceLanguage: () => string;
  readSettings?: () => SummarySettings;
  writeSettings?: (value: SummarySettings, options?: { announce?: boolean }) => SummarySettings;
  now?: () => number;
}

const REQUIRED = 'Summary template title and content are required';
const trim = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const isPositiveInteger = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v > 0;

function checkedId(id: unknown): number {
  if (!isPositiveInteger(id)) throw new Error('Invalid summary template id: ' + String(id));
  return id;
}

function checkedInput(input: unknown, name: string): TemplateInput {
  if (!isRecord(input) || typeof input.title !== 'string' || typeof input.content !== 'string') throw new Error(`Invalid ${name} payload`);
  return input as unknown as TemplateInput;
}

async function named<T>(action: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    throw new Error(`${action} failed: ${errorText(e)}`);
  }
}

export class SummaryTemplateService {
  private chain: Promise<unknown> = Promise.resolve();

  constructor(private readonly deps: TemplateServiceDeps) {}

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }
  private settings(): SummarySettings {
    return (this.deps.readSettings ?? readSummarySettings)();
  }
  private storeSettings(value: SummarySettings, announce = true): SummarySettings {
    return (this.deps.writeSettings ?? writeSummarySettings)(value, { announce });
  }

  /** Runs a write after every earlier one, whether or not they failed. */
  private write<T>(run: () => Promise<T>): Promise<T> {
    const next = this.chain.then(async () => {
      await this.deps.init.ensureInitialized();
      return run();
    });
    this.chain = next.catch(() => undefined);
    return next;
  }

  private announce(templateId: number | undefined, changedFields: string[]): void {
    this.deps.bus.publish(
      SummaryEventType.TEMPLATE_CHANGED,
      { ...(templateId !== undefined ? { templateId } : {}), changedFields },
      { aggregateId: templateId !== undefined ? 'summary-template:' + templateId : 'summary-template:module', version: this.now() },
    );
  }

  private async visible(): Promise<SummaryTemplate[]> {
    await this.deps.init.ensureInitialized();
    return readTemplates(this.deps.db, 'WHERE isDeleted = 0');
  }

  private async byId(id: number): Promise<SummaryTemplate | undefined> {
    await this.deps.init.ensureInitialized();
    return (await readTemplates(this.deps.db, 'WHERE id = $1', [id]))[0];
  }

  private setDefault(id: number | null, announce = true): void {
    this.storeSettings({ ...this.settings(), defaultTemplateId: id }, announce);
  }

  /** When the settings name no default at all (not a cleared one), the
   *  first visible template becomes it. */
  async initDefaultTemplate(): Promise<void> {
    if (this.settings().defaultTemplateId !== undefined) return;
    const first = (await this.visible())[0];
    if (first) this.setDefault(first.id);
  }

  listVisibleSummaryTemplates(): Promise<SummaryTemplate[]> {
    return named('List visible summary templates', () => this.visible());
  }

  getDefaultSummaryTemplate(): Promise<SummaryTemplate | undefined> {
    return named('Get default summary template', async () => (await this.visible())[0]);
  }

  async getSummaryTemplateForEdit(id: number): Promise<SummaryTemplate | undefined> {
    return named('Get summary template for edit', () => this.byId(checkedId(id)));
  }

  /** The template by id, deleted ones too. */
  getSummaryTemplate(id: number): Promise<SummaryTemplate | undefined> {
    return this.byId(id);
  }

  /** Caches a translation of the template's output template, replacing
   *  any with the same language code and fingerprint. */
  saveOutputTemplateTranslation(id: number, entry: OutputTemplateTranslation): Promise<void> {
    return this.write(async () => {
      const t = await this.byId(id);
      if (!t) return;
      const kept = t.outputTemplateTranslations.filter(
        (x) => !(x.audioLanguageCode === entry.audioLanguageCode && x.sourceFingerprint === entry.sourceFingerprint),
      );
      await this.deps.db.execute('UPDATE summary_prompt_templates SET outputTemplateTranslationsJson = $1 WHERE id = $2', [
        JSON.stringify([...kept, entry]),
        id,
      ]);
    });
  }

  async createCustomSummaryTemplate(input: TemplateInput): Promise<{ templateId: number; defaultTemplateId: number }> {
    const given = checkedInput(input, 'createCustomSummaryTemplate');
    return named('Create custom summary template', () =>
      this.write(async () => {
        const title = trim(given.title);
        const content = trim(given.content);
        if (!title || !content) throw new Error(REQUIRED);
        const language = given.effectiveInterfaceLanguage ?? this.deps.interfaceLanguage();
        const variant = given.promptVariant ?? promptVariant(language, content);
        const now = this.now();
        await this.deps.db.execute('UPDATE summary_prompt_templates SET sort = sort + 1 WHERE isDeleted = 0');
        const templateId = await insertTemplate(this.deps.db, {
          isBuiltin: 0,
          ...checkedAppearance(given.icon, given.color),
          title,
          titleEn: trim(given.titleEn) || title,
          titleJa: title,
          systemPromptText: trim(given.systemPromptText) || GENERIC_PROMPTS.systemPromptText,
          userPromptText: trim(given.userPromptText) || GENERIC_PROMPTS.userPromptText,
          builtinOutputTemplates: { ...EMPTY_OUTPUT_TEMPLATES },
          customOutputTemplate: { language: variant.language, content: variant.content },
          outputTemplateTranslations: [],
          content,
          contentEn: variant.language === 'en' ? content : '',
          promptVariants: [variant],
          sort: 0,
          isModified: 1,
          isPromptModified: 1,
          isOutputTemplateModified: 1,
          isTitleModified: 1,
          isAppearanceModified: 0,
          isDeleted: 0,
          createdAt: now,
          updatedAt: now,
        });
        this.setDefault(templateId);
        this.announce(templateId, ['title', 'titleEn', 'content', 'promptVariants', 'icon', 'color', 'sort']);
        return { templateId, defaultTemplateId: templateId };
      }),
    );
  }

  async updateSummaryTemplate(id: number, input: TemplateInput): Promise<void> {
    const given = checkedInput(input, 'updateSummaryTemplate');
    return named('Update summary template', () =>
      this.write(async () => {
        const stored = await this.byId(checkedId(id));
        if (!stored) throw new Error('Summary template not found: ' + id);
        const language = given.effectiveInterfaceLanguage ?? this.deps.interfaceLanguage();
        const builtin = stored.isBuiltin === 1;
        const newTitle = trim(given.title);
        const titleModified = stored.isTitleModified === 1 || (builtin && newTitle !== titleIn(stored, language));
        const content = trim(given.content);
        if (!newTitle || !content) throw new Error(REQUIRED);
        const storedVariant = stored.promptVariants.find((v) => v.language === language) ?? stored.promptVariants[0];
        const contentChanged = content !== trim(storedVariant?.content);
        const outputModified = stored.isPromptModified === 1 || !builtin || contentChanged;
        let variant: PromptVariant | undefined = given.promptVariant;
        if (!variant)
          variant = outputModified
            ? contentChanged || !storedVariant
              ? promptVariant(language, content)
              : { ...storedVariant, content }
            : storedVariant;
        const def = builtinDefinition(stored.builtinKey);
        const next: SummaryTemplate = {
          ...stored,
          title: builtin && !titleModified ? stored.title : newTitle,
          ...(builtin ? {} : { titleEn: trim(given.titleEn) || newTitle, titleJa: newTitle }),
          ...checkedAppearance(given.icon ?? stored.icon, given.color ?? stored.color, def ?? undefined),
          isModified: 1,
          isPromptModified: outputModified ? 1 : 0,
          isOutputTemplateModified: outputModified ? 1 : 0,
          isTitleModified: titleModified ? 1 : 0,
          updatedAt: this.now(),
        };
        if (outputModified && variant) {
          next.content = content;
          next.contentEn = variant.language === 'en' ? content : '';
          next.promptVariants = [variant];
          next.customOutputTemplate = { language: variant.language, content: variant.content };
          next.outputTemplateTranslations = [];
        }
        await writeTemplate(this.deps.db, stored.id, next);
        this.announce(stored.id, ['title', 'titleEn', 'isTitleModified', 'content', 'promptVariants', 'isPromptModified', 'icon', 'color']);
      }),
    );
  }

  async softDeleteSummaryTemplate(id: number): Promise<{ defaultTemplateCleared: boolean }> {
    if (!isPositiveInteger(id)) throw new Error('Invalid softDeleteSummaryTemplate payload');
    return named('Soft delete summary template', () =>
      this.write(async () => {
        const stored = await this.byId(id);
        if (!stored) throw new Error('Summary template not found: ' + id);
        await this.deps.db.execute('UPDATE summary_prompt_templates SET isDeleted = 1, updatedAt = $1 WHERE id = $2', [this.now(), id]);
        // The user's default is gone: no default until the user picks one.
        const cleared = this.settings().defaultTemplateId === id;
        if (cleared) this.setDefault(null, false);
        this.announce(id, ['isDeleted']);
        return { defaultTemplateCleared: cleared };
      }),
    );
  }

  async reorderSummaryTemplates(ids: number[]): Promise<{ defaultTemplateId: number | null }> {
    if (!Array.isArray(ids) || ids.some((v) => typeof v !== 'number')) throw new Error('Invalid reorderSummaryTemplates payload');
    return named('Reorder summary templates', () =>
      this.write(async () => {
        if (ids.some((v) => !isPositiveInteger(v))) throw new Error('Summary template reorder ids must be positive integers');
        const current = this.settings().defaultTemplateId ?? null;
        if (ids.length === 0) return { defaultTemplateId: current };
        const dups = [...new Set(ids.filter((v, i) => ids.indexOf(v) !== i))];
        if (dups.length > 0) throw new Error('Summary template reorder ids contain duplicates: ' + dups.join(','));
        const visible = (await this.visible()).map((t) => t.id);
        if (visible.length !== ids.length || !visible.every((v) => ids.includes(v)))
          throw new Error('Summary template reorder ids must match current visible template ids');
        const cases = ids.map((_, i) => `WHEN $${i + 1} THEN ${i}`).join(' ');
        await this.deps.db.execute(
          `UPDATE summary_prompt_templates SET sort = CASE id ${cases} END WHERE id IN (${ids.map((_, i) => '$' + (i + 1)).join(', ')})`,
          ids,
        );
        this.setDefault(ids[0]!);
        this.announce(undefined, ['sort']);
        return { defaultTemplateId: ids[0]! };
      }),
    );
  }

  resetBuiltinSummaryTemplatesToDefault(): Promise<{ defaultTemplateId: number }> {
    return named('Reset builtin summary templates to default', () =>
      this.write(async () => {
        const now = this.now();
        await this.deps.db.execute('UPDATE summary_prompt_templates SET isDeleted = 1, updatedAt = $1 WHERE isBuiltin = 0 AND isDeleted = 0', [now]);
        const rows = await readTemplates(this.deps.db);
        for (const def of BUILTIN_TEMPLATES) {
          const row = rows.find((r) => r.builtinKey === def.key);
          const fields = builtinFields(def, { sort: def.sort, createdAt: row?.createdAt ?? now, updatedAt: now });
          if (row) await writeTemplate(this.deps.db, row.id, fields);
          else await insertTemplate(this.deps.db, fields);
        }
        const minutes = (await readTemplates(this.deps.db, 'WHERE builtinKey = $1 AND isDeleted = 0', [MEETING_MINUTES_KEY]))[0];
        if (!minutes) throw new Error('System default summary template not found after reset');
        this.setDefault(minutes.id);
        this.announce(undefined, ['title', 'content', 'promptVariants', 'icon', 'color', 'isModified', 'isPromptModified', 'isDeleted', 'sort']);
        return { defaultTemplateId: minutes.id };
      }),
    );
  }

  async resetBuiltinSummaryTemplate(id: number): Promise<void> {
    return named('Reset builtin summary template', () =>
      this.write(async () => {
        const stored = await this.byId(checkedId(id));
        const def = builtinDefinition(stored?.builtinKey);
        if (!stored || stored.isBuiltin !== 1 || !def) throw new Error('Summary template ' + id + ' is not a builtin template');
        await writeTemplate(
          this.deps.db,
          stored.id,
          builtinFields(def, { sort: stored.sort, createdAt: stored.createdAt, updatedAt: this.now(), isDeleted: stored.isDeleted }),
        );
        this.announce(stored.id, [
          'title', 'content', 'promptVariants', 'icon', 'color', 'isModified', 'isPromptModified', 'isOutputTemplateModified',
          'isTitleModified', 'isAppearanceModified',
        ]);
      }),
    );
  }
}
