// The recorder's texts outside React, in the interface language in force.
import { localeText } from '../wiring';
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export const RECORDER_LOCALES = { en, zh, ja };
export type RecorderTextKey = keyof typeof en;

// fixed-text: the product's name in the interface language.
export const productName = (lang: string): string => (lang === 'zh' ? '澄音随记' : 'Tavro');

export const recorderText = (languageSetting: string, key: RecorderTextKey, values: Record<string, string> = {}): string =>
  localeText(RECORDER_LOCALES, languageSetting, key, values);
