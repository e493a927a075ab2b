// The automation's texts in a language, for what it shows outside the pages
// (the system notification).
import { en } from './locales/en';
import { ja } from './locales/ja';
import { zh } from './locales/zh';

export type AutomationTexts = typeof en;

const TABLES: Record<string, AutomationTexts> = { en, zh, ja };

export const automationTexts = (language: string): AutomationTexts => TABLES[language] ?? en;
