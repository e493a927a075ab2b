// The stored templates brought in line with the built-in set of this
// version, once per start, as the last step of the summary repository's
// initialisation: built-ins take the shipped prompts and output templates
// and keep what the user changed; retired built-ins the user changed become
// their own templates, the others go; missing built-ins are added; the
// visible rows are numbered 0, 1, 2, ...
import { promptVariant, type SqlPort } from '../db';
import { BUILTIN_TEMPLATES, EMPTY_OUTPUT_TEMPLATES, GENERIC_PROMPTS, RETIRED_BUILTIN_KEYS, builtinDefinition, type BuiltinDefinition } from './builtin-templates';
import { checkedAppearance } from './template-appearance';
import { shownContent, type CustomOutputTemplate, type SummaryTemplate } from './template-record';
import { builtinFields, insertTemplate, readTemplates, writeTemplate, type TemplateFields } from './template-rows';

const sameOutputs = (a: SummaryTemplate['builtinOutputTemplates'], b: SummaryTemplate['builtinOutputTemplates']) =>
  a.zh === b.zh && a.en === b.en && a.ja === b.ja;

/** The user's own output template of a row: the stored one, else (rows of
 *  older versions) its first variant with text, else its content. */
export function customOf(row: SummaryTemplate): CustomOutputTemplate | undefined {
  if (row.customOutputTemplate && row.customOutputTemplate.content.trim() !== '') return row.customOutputTemplate;
  const variant = row.promptVariants.find((v) => v.content.trim() !== '');
  if (variant) return { language: variant.language, content: variant.content };
  if (row.content.trim() !== '') return { language: 'zh', content: row.content };
  return undefined;
}

const anyModified = (r: SummaryTemplate) =>
  r.isModified === 1 || r.isPromptModified === 1 || r.isOutputTemplateModified === 1 || r.isTitleModified === 1 || r.isAppearanceModified === 1;

function mergedBuiltin(row: SummaryTemplate, def: BuiltinDefinition, now: number): TemplateFields {
  const base = builtinFields(def, { sort: row.sort, createdAt: row.createdAt, updatedAt: now, isDeleted: row.isDeleted });
  const titleModified = row.isTitleModified === 1;
  const own = checkedAppearance(row.icon, row.color, def);
  const appearanceModified = own.icon !== def.icon || own.color !== def.color;
  const custom = row.isOutputTemplateModified === 1 || row.isPromptModified === 1 || row.isModified === 1 ? customOf(row) : undefined;
  const outputModified = custom !== undefined;
  return {
    ...base,
    ...(titleModified ? { title: row.title, titleEn: row.titleEn, titleJa: row.titleJa } : {}),
    ...(appearanceModified ? own : {}),
    ...(custom ? { customOutputTemplate: custom, promptVariants: [promptVariant(custom.language, custom.content)] } : {}),
    ...shownContent(custom, def.outputTemplates),
    outputTemplateTranslations: sameOutputs(row.builtinOutputTemplates, def.outputTemplates) ? row.outputTemplateTranslations : [],
    isModified: titleModified || outputModified || appearanceModified ? 1 : 0,
    isPromptModified: outputModified ? 1 : 0,
    isOutputTemplateModified: outputModified ? 1 : 0,
    isTitleModified: titleModified ? 1 : 0,
    isAppearanceModified: appearanceModified ? 1 : 0,
  };
}

/** A row as a template of the user's own: the generic prompts, no built-in
 *  parts, its output template kept, its translations cleared. */
export function userTemplateFields(row: SummaryTemplate, now: number): TemplateFields {
  const custom = customOf(row);
  const { builtinKey: _key, ...rest } = row;
  return {
    ...rest,
    isBuiltin: 0,
    ...checkedAppearance(row.icon, row.color),
    ...GENERIC_PROMPTS,
    builtinOutputTemplates: { ...EMPTY_OUTPUT_TEMPLATES },
    ...(custom ? { customOutputTemplate: custom, promptVariants: [promptVariant(custom.language, custom.content)] } : { promptVariants: [] }),
    ...shownContent(custom, EMPTY_OUTPUT_TEMPLATES),
    outputTemplateTranslations: [],
    isModified: 1,
    isPromptModified: 1,
    isOutputTemplateModified: 1,
    updatedAt: now,
  };
}

export async function reconcileBuiltinTemplates(db: SqlPort, now = Date.now()): Promise<void> {
  const rows = await readTemplates(db);
  const present = new Set<string>();
  for (const row of rows) {
    const def = builtinDefinition(row.builtinKey);
    if (def) {
      present.add(def.key);
      await writeTemplate(db, row.id, mergedBuiltin(row, def, now));
    } else if (row.builtinKey !== undefined && RETIRED_BUILTIN_KEYS.has(row.builtinKey)) {
      if (anyModified(row)) await writeTemplate(db, row.id, userTemplateFields(row, now));
      else if (row.isDeleted !== 1) await db.execute('UPDATE summary_prompt_templates SET isDeleted = 1, updatedAt = $1 WHERE id = $2', [now, row.id]);
    } else {
      await writeTemplate(db, row.id, userTemplateFields(row, now));
    }
  }
  const missing = BUILTIN_TEMPLATES.filter((d) => !present.has(d.key));
  if (missing.length > 0) {
    const visible = (await readTemplates(db, 'WHERE isDeleted = 0')).map((r) => r.sort);
    let next = visible.length === 0 ? undefined : Math.max(...visible) + 1;
    for (const def of missing)
      await insertTemplate(db, builtinFields(def, { sort: next === undefined ? def.sort : next++, createdAt: now, updatedAt: now }));
  }
  const visible = await readTemplates(db, 'WHERE isDeleted = 0');
  for (const [index, row] of visible.entries())
    if (row.sort !== index) await db.execute('UPDATE summary_prompt_templates SET sort = $1 WHERE id = $2', [index, row.id]);
}
