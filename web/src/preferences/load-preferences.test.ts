import { afterEach, describe, expect, it } from 'vitest';
import { StorageKeys } from '../settings';
import { testStartupContext } from '../wiring/testing/startup-context';
import { loadPreferences } from './load-preferences';
import { preferencesFeature } from './preferences-feature';

afterEach(() => localStorage.clear());

describe('the synchronous start', () => {
  it.each([
    ['a stored language', '"ja"', 'ja'],
    ['none stored', null, 'follow_system'],
  ])('copies %s into the store', (_n, stored, expected) => {
    if (stored !== null) localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, stored);
    const ctx = testStartupContext({ label: 'setting-main-page', features: [preferencesFeature] });
    loadPreferences(ctx);
    expect(ctx.store.getState().setter.languageType).toBe(expected);
  });
});
