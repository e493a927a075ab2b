// The interface languages and how the one in force is chosen.
import { readInterfaceLanguageSetting, type InterfaceLanguageSetting } from './interface-language';

export type InterfaceLanguage = 'zh' | 'en' | 'ja';

export interface InterfaceLanguageEntry {
  lang: InterfaceLanguage;
  settingValue: InterfaceLanguage;
  systemPrefixes: string[];
  acceptLanguage: string;
  dateLocale: string;
}

export const INTERFACE_LANGUAGES: readonly InterfaceLanguageEntry[] = [
  { lang: 'zh', settingValue: 'zh', systemPrefixes: ['zh'], acceptLanguage: 'zh-CN', dateLocale: 'zh-cn' },
  { lang: 'en', settingValue: 'en', systemPrefixes: ['en'], acceptLanguage: 'en', dateLocale: 'en' },
  { lang: 'ja', settingValue: 'ja', systemPrefixes: ['ja'], acceptLanguage: 'ja', dateLocale: 'ja' },
];

const DEFAULT_ENTRY = INTERFACE_LANGUAGES[1]!;

const webViewLanguage = () => (typeof navigator === 'undefined' ? '' : navigator.language ?? '');

/** The entry of the setting; else the first whose prefix begins the system
 *  language; else English. */
export function getEffectiveInterfaceLanguage(
  setting: InterfaceLanguageSetting | string,
  systemLanguage: string = webViewLanguage(),
): InterfaceLanguageEntry {
  const chosen = INTERFACE_LANGUAGES.find((e) => e.settingValue === setting);
  if (chosen) return chosen;
  const system = (systemLanguage ?? '').toLowerCase();
  return INTERFACE_LANGUAGES.find((e) => e.systemPrefixes.some((p) => system.startsWith(p))) ?? DEFAULT_ENTRY;
}

/** The language of the account service's requests: the page address's
 *  "lang" query parameter when it names a language, else the interface's. */
export function getRequestLanguage(href: string = typeof location === 'undefined' ? '' : location.href): InterfaceLanguageEntry {
  const at = href.indexOf('?');
  if (at >= 0) {
    const query = href.slice(at + 1).toLowerCase();
    const lang = new URLSearchParams(query).get('lang')?.split('-', 1)[0];
    const entry = INTERFACE_LANGUAGES.find((e) => e.lang === lang);
    if (entry) return entry;
  }
  return getEffectiveInterfaceLanguage(readInterfaceLanguageSetting());
}
