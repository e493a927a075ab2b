// Translations: one namespace per language, built from the features' own
// tables, English as the fallback, and values put in as they are (React
// escapes what it renders).
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import dayjs from 'dayjs';
import weekday from 'dayjs/plugin/weekday';
import localeData from 'dayjs/plugin/localeData';
import 'dayjs/locale/zh-cn';
import 'dayjs/locale/ja';
import type { InterfaceLanguageEntry } from '../settings';
import type { FeatureDescriptor, FeatureLocales, LocaleTable } from '../wiring';
import { FEATURES } from './features';

/** One table per language, each feature's keys side by side. */
export function mergedLocales(features: readonly FeatureDescriptor[]): Record<keyof FeatureLocales, LocaleTable> {
  const merged = { en: {}, zh: {}, ja: {} };
  for (const { locales } of features)
    if (locales) for (const lang of ['en', 'zh', 'ja'] as const) Object.assign(merged[lang], locales[lang]);
  return merged;
}

const resources = mergedLocales(FEATURES);

export const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  resources: { en: { translation: resources.en }, zh: { translation: resources.zh }, ja: { translation: resources.ja } },
  lng: 'en',
  fallbackLng: 'en',
  ns: ['translation'],
  defaultNS: 'translation',
  interpolation: { escapeValue: false },
  initAsync: false,
});

let datePluginsLoaded = false;

/** Switches the date library's locale and the translation language. */
export async function applyInterfaceLanguage(entry: InterfaceLanguageEntry): Promise<void> {
  if (!datePluginsLoaded) {
    dayjs.extend(weekday);
    dayjs.extend(localeData);
    datePluginsLoaded = true;
  }
  dayjs.locale(entry.dateLocale);
  await i18n.changeLanguage(entry.lang);
}
