// A feature's text outside React: from its own tables, in the interface
// language the window's setting gives ("follow_system" follows the web
// view's language), English where a language lacks the key, "{{name}}"
// filled with the values given.
import { getEffectiveInterfaceLanguage } from '../settings';
import type { FeatureLocales } from './feature';

/** The interface-language setting in force in a window's store. */
export function languageSettingOfState(state: unknown): string {
  const setter = (state as { setter?: { languageType?: unknown } } | undefined)?.setter;
  return typeof setter?.languageType === 'string' ? setter.languageType : 'follow_system';
}

export function localeText(locales: FeatureLocales, languageSetting: string, key: string, values: Record<string, string | number> = {}): string {
  const lang = getEffectiveInterfaceLanguage(languageSetting).lang;
  const pick = (table: FeatureLocales[keyof FeatureLocales]) => {
    const v = table[key];
    return typeof v === 'string' ? v : undefined;
  };
  const text = pick(locales[lang]) ?? pick(locales.en) ?? key;
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}
