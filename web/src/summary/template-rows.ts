// The SQL of "summary_prompt_templates": a template's columns in one place,
// for inserts and whole-row updates, and the built-in definitions as rows.
import { promptVariant, type SqlPort } from '../db';
import { TEMPLATE_LANGUAGES, type BuiltinDefinition } from './builtin-templates';
import { templateFromRow, type SummaryTemplate } from './template-record';

export type TemplateFields = Omit<SummaryTemplate, 'id'>;

const COLUMNS = [
  'builtinKey', 'isBuiltin', 'icon', 'color', 'title', 'titleEn', 'titleJa', 'content', 'contentEn', 'promptVariantsJson',
  'systemPromptText', 'userPromptText', 'builtinOutputTemplatesJson', 'customOutputTemplateJson', 'outputTemplateTranslationsJson',
  'sort', 'isModified', 'isPromptModified', 'isOutputTemplateModified', 'isTitleModified', 'isAppearanceModified', 'isDeleted',
  'createdAt', 'updatedAt',
] as const;

function values(t: TemplateFields): unknown[] {
  const v: Record<(typeof COLUMNS)[number], unknown> = {
    builtinKey: t.builtinKey ?? null,
    isBuiltin: t.isBuiltin,
    icon: t.icon,
    color: t.color,
    title: t.title,
    titleEn: t.titleEn,
    titleJa: t.titleJa,
    content: t.content,
    contentEn: t.contentEn,
    promptVariantsJson: JSON.stringify(t.promptVariants),
    systemPromptText: t.systemPromptText,
    userPromptText: t.userPromptText,
    builtinOutputTemplatesJson: JSON.stringify(t.builtinOutputTemplates),
    customOutputTemplateJson: t.customOutputTemplate ? JSON.stringify(t.customOutputTemplate) : null,
    outputTemplateTranslationsJson: JSON.stringify(t.outputTemplateTranslations),
    sort: t.sort,
    isModified: t.isModified,
    isPromptModified: t.isPromptModified,
    isOutputTemplateModified: t.isOutputTemplateModified,
    isTitleModified: t.isTitleModified,
    isAppearanceModified: t.isAppearanceModified,
    isDeleted: t.isDeleted,
    createdAt: t.createdAt,
    updatedAt: t.updatedAt,
  };
  return COLUMNS.map((c) => v[c]);
}

export async function insertTemplate(db: SqlPort, t: TemplateFields): Promise<number> {
  const r = await db.execute(
    `INSERT INTO summary_prompt_templates (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map((_, i) => '$' + (i + 1)).join(', ')})`,
    values(t),
  );
  return r.lastInsertId;
}

export async function writeTemplate(db: SqlPort, id: number, t: TemplateFields): Promise<void> {
  await db.execute(
    `UPDATE summary_prompt_templates SET ${COLUMNS.map((c, i) => `${c} = $${i + 1}`).join(', ')} WHERE id = $${COLUMNS.length + 1}`,
    [...values(t), id],
  );
}

export async function readTemplates(db: SqlPort, where = '', args: unknown[] = []): Promise<SummaryTemplate[]> {
  const rows = await db.select(`SELECT * FROM summary_prompt_templates ${where} ORDER BY sort ASC, id ASC`, args);
  return rows.map(templateFromRow);
}

/** A built-in as its definition gives it: every flag 0, no translations. */
export function builtinFields(def: BuiltinDefinition, keep: { sort: number; createdAt: number; updatedAt: number; isDeleted?: 0 | 1 }): TemplateFields {
  return {
    builtinKey: def.key,
    isBuiltin: 1,
    icon: def.icon,
    color: def.color,
    title: def.title,
    titleEn: def.titleEn,
    titleJa: def.titleJa,
    systemPromptText: def.systemPromptText,
    userPromptText: def.userPromptText,
    builtinOutputTemplates: { ...def.outputTemplates },
    outputTemplateTranslations: [],
    content: def.outputTemplates.zh,
    contentEn: def.outputTemplates.en,
    promptVariants: TEMPLATE_LANGUAGES.map((l) => promptVariant(l, def.outputTemplates[l])),
    sort: keep.sort,
    isModified: 0,
    isPromptModified: 0,
    isOutputTemplateModified: 0,
    isTitleModified: 0,
    isAppearanceModified: 0,
    isDeleted: keep.isDeleted ?? 0,
    createdAt: keep.createdAt,
    updatedAt: keep.updatedAt,
  };
}
