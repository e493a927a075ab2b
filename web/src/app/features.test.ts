import { describe, expect, it } from 'vitest';
import { createWindowStore, type LocaleTable } from '../wiring';
import { FEATURES } from './features';
import { i18n, mergedLocales } from './i18n';

// Every key of a table, groups as "group.key".
const keyPaths = (table: LocaleTable, prefix = ''): string[] =>
  Object.entries(table).flatMap(([k, v]) => (typeof v === 'string' ? [prefix + k] : keyPaths(v, prefix + k + '.'))).sort();

const withLocales = FEATURES.filter((f) => f.locales).map((f) => [f.name, f.locales!] as const);

describe('the features list', () => {
  it.each(withLocales)('gives %s the same keys in every language', (_name, locales) => {
    expect(keyPaths(locales.zh)).toEqual(keyPaths(locales.en));
    expect(keyPaths(locales.ja)).toEqual(keyPaths(locales.en));
    expect(keyPaths(locales.en).length).toBeGreaterThan(0);
  });

  it('lets no two features claim one key', () => {
    const owners = new Map<string, string[]>();
    for (const [name, locales] of withLocales) for (const key of Object.keys(locales.en)) owners.set(key, [...(owners.get(key) ?? []), name]);
    expect([...owners].filter(([, names]) => names.length > 1)).toEqual([]);
  });

  it('hands the translations every feature\u2019s texts, English for a key a language lacks', async () => {
    const merged = mergedLocales(FEATURES);
    expect(keyPaths(merged.en)).toEqual(withLocales.flatMap(([, l]) => keyPaths(l.en)).sort());
    await i18n.changeLanguage('zh');
    expect(i18n.t('windowClose')).toBe('关闭');
    await i18n.changeLanguage('ja');
    expect(i18n.t('windowRestore')).toBe('元に戻す');
    await i18n.changeLanguage('en');
    expect(i18n.t('windowMaximize')).toBe('Maximize');
    // Every feature's tables are whole (above), so the missing key is planted in English alone.
    i18n.addResource('en', 'translation', 'plantedEnglishOnly', 'Only in English');
    for (const lang of ['zh', 'ja']) {
      expect(i18n.getResource(lang, 'translation', 'plantedEnglishOnly')).toBeUndefined();
      await i18n.changeLanguage(lang);
      expect(i18n.t('plantedEnglishOnly')).toBe('Only in English');
    }
    await i18n.changeLanguage('en');
  });

  it('builds the store of the features\u2019 slices under their own names, once each', () => {
    expect(Object.keys(createWindowStore(FEATURES).getState()).sort()).toEqual(['auth', 'importReadModel', 'person', 'recorder', 'setter', 'summary', 'transcription', 'transfer']);
    expect(new Set(FEATURES.map((f) => f.name)).size).toBe(FEATURES.length);
    const twice = FEATURES.find((f) => f.slices?.length)!;
    expect(() => createWindowStore([twice, twice])).toThrow(`two slices named "${twice.slices![0]!.reducerPath}"`);
  });
});
