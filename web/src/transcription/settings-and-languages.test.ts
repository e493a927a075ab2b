import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readTranscriptionSettings, StorageKeys, type TranscriptionSettings } from '../settings';
import { cloudLanguageCode, labelOfCode, languageOptions, SUPPORTED_LANGUAGES, TRANSCRIPTION_LANGUAGES } from './languages';
import { TranscriptionSettingsStore } from './settings-store';
import { defaultTaskParams, fileTaskParams } from './task-params';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('transcription languages', () => {
  it('has the tokenizer’s 100 languages in order, all supported', () => {
    expect(TRANSCRIPTION_LANGUAGES).toHaveLength(100);
    expect(SUPPORTED_LANGUAGES).toHaveLength(100);
    expect(new Set(TRANSCRIPTION_LANGUAGES.map((l) => l.whisperCode)).size).toBe(100);
    expect(TRANSCRIPTION_LANGUAGES.every((l) => l.displayNameChinese && l.displayNameJapanese)).toBe(true);
  });

  it.each([
    [0, 'en', 'English', '英语', '英語'],
    [1, 'zh', 'Chinese', '中文', '中国語'],
    [7, 'ja', 'Japanese', '日语', '日本語'],
    [99, 'yue', 'Cantonese', '粤语', '広東語'],
  ])('row %i is %s', (id, code, en, zh, ja) => {
    expect(TRANSCRIPTION_LANGUAGES[id]).toEqual({ whisperCode: code, id, displayName: en, displayNameChinese: zh, displayNameJapanese: ja, isSupported: true });
  });

  it('labels by interface language and falls back to the code', () => {
    expect(['zh', 'ja', 'en', 'fr'].map((l) => labelOfCode('ht', l))).toEqual(['海地克里奥尔语', 'ハイチ・クレオール語', 'Haitian Creole', 'Haitian Creole']);
    expect(labelOfCode('xx', 'en')).toBe('xx');
    expect(languageOptions('en')[0]).toEqual({ id: 'en', label: 'English' });
    expect([cloudLanguageCode('ja'), cloudLanguageCode('xx'), cloudLanguageCode(undefined)]).toEqual(['ja', 'zh', 'zh']);
  });
});

describe('settings store', () => {
  it('reads an empty store as the defaults', () => {
    expect(new TranscriptionSettingsStore().getSnapshot()).toEqual({
      defaultMode: 'local', languageMode: 'default', defaultModel: '', realtimeTranscriptionDuringRecording: false,
      autoTranscribeAfterRecordOrImport: true, askTranscriptionSettingsOnImport: false, transcriptionCompleteNotificationEnabled: false,
    });
  });

  it('writes and notifies only on a change, keeping the same object otherwise', () => {
    const store = new TranscriptionSettingsStore();
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getSnapshot();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    expect(store.update({ defaultMode: 'local' })).toBe(before);
    expect(setItem).not.toHaveBeenCalled();
    expect(listener).not.toHaveBeenCalled();
    store.update({ language: ' ja ', languageMode: 'manual' });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(readTranscriptionSettings()).toMatchObject({ language: 'ja', languageMode: 'manual' });
    expect(store.getSnapshot()).toBe(store.getSnapshot());
  });

  it('follows a change another window stored', () => {
    const store = new TranscriptionSettingsStore();
    const seen: TranscriptionSettings[] = [];
    store.subscribe((s) => seen.push(s));
    localStorage.setItem(StorageKeys.TRANSCRIPTION_SETTINGS, JSON.stringify({ defaultMode: 'cloud' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'unrelated' }));
    expect(seen).toEqual([]);
    window.dispatchEvent(new StorageEvent('storage', { key: StorageKeys.TRANSCRIPTION_SETTINGS }));
    expect(seen.map((s) => s.defaultMode)).toEqual(['cloud']);
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(seen).toHaveLength(1);
  });

  it('makes a downloaded model the default and the live one', () => {
    const store = new TranscriptionSettingsStore();
    store.update({ defaultMode: 'cloud' });
    store.setDownloadedModel('ggml-large-v3-turbo');
    expect(store.getSnapshot()).toMatchObject({ defaultMode: 'local', defaultModel: 'ggml-large-v3-turbo', realtimeTranscriptionModel: 'ggml-large-v3-turbo' });
  });
});

describe('parameters of a new task', () => {
  const settings = (extra: Partial<TranscriptionSettings>) => ({ ...new TranscriptionSettingsStore().getSnapshot(), ...extra });
  const small = [{ id: 'ggml-small' }];

  it.each([
    ['an unsupported manual language takes the interface’s', { languageMode: 'manual' as const, language: 'xx' }, 'zh', 'zh'],
    ['a supported manual language', { languageMode: 'manual' as const, language: 'de' }, 'zh', 'de'],
    ['the default mode follows a Japanese interface', {}, 'ja', 'ja'],
    ['the default mode follows any other interface with English', {}, 'en', 'en'],
  ])('%s', (_n, change, ui, language) => {
    expect(defaultTaskParams(settings(change), ui, small).language).toBe(language);
  });

  it('takes a downloaded model in place of the one wanted, or none', () => {
    expect(defaultTaskParams(settings({ defaultModel: 'ggml-large-v3-turbo' }), 'en', small)).toEqual({ mode: 'local', languageMode: 'manual', language: 'en', model: 'ggml-small' });
    expect(defaultTaskParams(settings({ defaultModel: 'ggml-large-v3-turbo' }), 'en', []).model).toBe('');
    expect(defaultTaskParams(settings({ defaultMode: 'cloud', defaultModel: 'ggml-small' }), 'en', small).model).toBe('');
  });

  it('prefers the file’s own parameters', () => {
    const file = { mode: 'local' as const, languageMode: 'manual' as const, language: 'fr', model: 'ggml-small' };
    expect(fileTaskParams(file, settings({ languageMode: 'manual', language: 'de' }), 'en', small)).toEqual({ mode: 'local', languageMode: 'manual', language: 'fr', model: 'ggml-small' });
    expect(fileTaskParams({ ...file, languageMode: 'default' }, settings({ languageMode: 'manual', language: 'de' }), 'en', small).language).toBe('de');
  });
});
