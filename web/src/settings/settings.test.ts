import { afterEach, describe, expect, it, vi } from 'vitest';
import { crashReportingFromStorageValue, readCrashReportingEnabled, writeCrashReportingEnabled } from './crash-reporting';
import { readFileListSortOption, writeFileListSortOption } from './file-list-preference';
import { readInterfaceLanguageSetting, writeInterfaceLanguageSetting } from './interface-language';
import { StorageKeys } from './keys';
import { readStored, removeStored, writeStored } from './local-kv';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('local storage values', () => {
  it('stores JSON text and reads it back', () => {
    writeStored('tavro.x.v1', { a: [1, 'b'] });
    expect(localStorage.getItem('tavro.x.v1')).toBe('{"a":[1,"b"]}');
    expect(readStored('tavro.x.v1')).toEqual({ a: [1, 'b'] });
    removeStored('tavro.x.v1');
    expect(readStored('tavro.x.v1')).toBeUndefined();
  });

  it('reads a value that is not JSON as nothing and names the key once per read', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('tavro.x.v1', '{oops');
    expect(readStored('tavro.x.v1')).toBeUndefined();
    expect(warn.mock.calls).toEqual([['[local-kv] failed to parse key: tavro.x.v1']]);
  });
});

describe('settings readers', () => {
  it.each([
    ['missing', null, 'follow_system'],
    ['not JSON', 'zh', 'follow_system'],
    ['fr', '"fr"', 'follow_system'],
    ['a number', '3', 'follow_system'],
    ['ja', '"ja"', 'ja'],
    ['follow_system', '"follow_system"', 'follow_system'],
  ])('reads the interface language %s as %s', (_n, raw, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (raw !== null) localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, raw);
    expect(readInterfaceLanguageSetting()).toBe(expected);
  });

  it('writes an interface language outside the list as follow_system', () => {
    expect(writeInterfaceLanguageSetting('de')).toBe('follow_system');
    expect(localStorage.getItem(StorageKeys.INTERFACE_LANGUAGE)).toBe('"follow_system"');
    expect(writeInterfaceLanguageSetting('zh')).toBe('zh');
  });

  it.each([
    ['missing', null, { field: 'createTime', order: 'DESC' }],
    ['not JSON', '{', { field: 'createTime', order: 'DESC' }],
    ['a bad field', '{"sortOption":{"field":"title","order":"ASC"}}', { field: 'createTime', order: 'DESC' }],
    ['a bad order', '{"sortOption":{"field":"size","order":"up"}}', { field: 'createTime', order: 'DESC' }],
    ['without sortOption', '{"field":"size","order":"ASC"}', { field: 'createTime', order: 'DESC' }],
    ['size ascending', '{"sortOption":{"field":"size","order":"ASC"}}', { field: 'size', order: 'ASC' }],
  ])('reads the sort preference %s', (_n, raw, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (raw !== null) localStorage.setItem(StorageKeys.FILE_LIST_PREFERENCE, raw);
    expect(readFileListSortOption()).toEqual(expected);
  });

  it('stores the sort preference in its wrapper', () => {
    writeFileListSortOption({ field: 'size', order: 'ASC', extra: 1 });
    expect(localStorage.getItem(StorageKeys.FILE_LIST_PREFERENCE)).toBe('{"sortOption":{"field":"size","order":"ASC"}}');
  });

  it.each([
    ['missing', null, true],
    ['true', 'true', true],
    ['false', 'false', false],
    ['the text "true"', '"true"', false],
    ['not JSON', 'yes', true],
  ])('reads the crash-report switch %s as %s', (_n, raw, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (raw !== null) localStorage.setItem(StorageKeys.CRASH_REPORTING_ENABLED, raw);
    expect(readCrashReportingEnabled()).toBe(expected);
  });

  it('writes the crash-report switch as a flag and reads a storage value with true as the default', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    writeCrashReportingEnabled(false);
    expect(localStorage.getItem(StorageKeys.CRASH_REPORTING_ENABLED)).toBe('false');
    expect(crashReportingFromStorageValue(null)).toBe(true);
    expect(crashReportingFromStorageValue('false')).toBe(false);
    expect(crashReportingFromStorageValue('{bad')).toBe(true);
  });
});
