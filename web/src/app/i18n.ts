// Translations: one namespace per language, English as the fallback, and
// values put in as they are (React escapes what it renders).
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import dayjs from 'dayjs';
import weekday from 'dayjs/plugin/weekday';
import localeData from 'dayjs/plugin/localeData';
import 'dayjs/locale/zh-cn';
import 'dayjs/locale/ja';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';
import type { InterfaceLanguageEntry } from './languages';

export const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  resources: { en: { translation: en }, zh: { translation: zh }, ja: { translation: ja } },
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
