// How a summary template is shown wherever a page shows one: its title and
// its output template in the interface language, and its icon and colour
// after the checks (an unknown one falls back to the built-in's own).
import { builtinDefinition } from './builtin-templates';
import { checkedAppearance, type Appearance } from './template-appearance';
import type { SummaryTemplate } from './template-record';

const firstOf = (...texts: string[]) => texts.find((t) => t !== '') ?? '';

/** A built-in whose title was not edited shows the title of the language;
 *  any other template its own title. */
export function localizedTemplateTitle(t: Pick<SummaryTemplate, 'isBuiltin' | 'isTitleModified' | 'title' | 'titleEn' | 'titleJa'>, language: string): string {
  if (t.isBuiltin === 1 && t.isTitleModified !== 1) {
    if (language === 'ja') return firstOf(t.titleJa, t.titleEn, t.title);
    if (language === 'en') return firstOf(t.titleEn, t.titleJa, t.title);
    return firstOf(t.title, t.titleEn, t.titleJa);
  }
  return firstOf(t.title, t.titleEn, t.titleJa);
}

/** A built-in whose output template was not edited shows the language's
 *  variant; any other template its first. */
export function localizedTemplateContent(t: Pick<SummaryTemplate, 'isBuiltin' | 'isPromptModified' | 'promptVariants' | 'content'>, language: string): string {
  const variants = t.promptVariants;
  if (t.isBuiltin === 1 && t.isPromptModified !== 1) return (variants.find((v) => v.language === language) ?? variants[0])?.content ?? t.content;
  return variants[0]?.content ?? t.content;
}

/** The icon and colour in their lists, else the built-in's own, else the page icon in blue. */
export const templateAppearance = (t: Pick<SummaryTemplate, 'icon' | 'color' | 'builtinKey'>): Appearance =>
  checkedAppearance(t.icon, t.color, builtinDefinition(t.builtinKey));
