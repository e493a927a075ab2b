import { beforeEach, describe, expect, it } from 'vitest';
import { StorageKeys, writeSummarySettings, type SummarySettings } from '../settings';
import { SummarySettingsStore } from './summary-settings-store';

beforeEach(() => localStorage.clear());

describe('the summary defaults store', () => {
  it('follows a write by other code of its window and one by another window, each once', () => {
    const store = new SummarySettingsStore();
    const seen: SummarySettings[] = [];
    const stop = store.subscribe((s) => seen.push(s));
    // The template service stores the default template without the store.
    writeSummarySettings({ ...store.getSnapshot(), defaultTemplateId: 4 });
    expect(seen.map((s) => s.defaultTemplateId)).toEqual([4]);
    localStorage.setItem(StorageKeys.SUMMARY_SETTINGS, JSON.stringify({ autoSummaryEnabled: true, defaultTemplateId: 4 }));
    window.dispatchEvent(new StorageEvent('storage', { key: StorageKeys.SUMMARY_SETTINGS }));
    expect(seen.map((s) => s.autoSummaryEnabled)).toEqual([false, true]);
    // Its own update notifies once, though the write is announced too.
    store.update({ aiTitleEnabled: true });
    expect(seen).toHaveLength(3);
    stop();
    writeSummarySettings({ defaultTemplateId: 9 });
    expect(seen).toHaveLength(3);
  });

  it('keeps a cleared default apart from none at all', () => {
    const store = new SummarySettingsStore();
    store.update({ defaultTemplateId: null });
    expect(store.getSnapshot()).toHaveProperty('defaultTemplateId', null);
    expect(JSON.parse(localStorage.getItem(StorageKeys.SUMMARY_SETTINGS)!)).toHaveProperty('defaultTemplateId', null);
  });
});
