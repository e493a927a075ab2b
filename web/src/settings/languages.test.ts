import { afterEach, describe, expect, it } from 'vitest';
import { StorageKeys } from './keys';
import { getEffectiveInterfaceLanguage, getRequestLanguage } from './languages';
import { readInterfaceLanguageSetting } from './interface-language';

afterEach(() => localStorage.clear());

describe('interface language', () => {
  it.each([
    ['fr', 'zh-TW', 'zh'],
    ['follow_system', 'zh-TW', 'zh'],
    ['follow_system', 'pt-BR', 'en'],
    ['follow_system', 'JA-jp', 'ja'],
    ['follow_system', '', 'en'],
    ['ja', 'zh-CN', 'ja'],
    ['en', 'ja', 'en'],
  ])('setting %s with the system language %s gives %s', (setting, system, lang) => {
    expect(getEffectiveInterfaceLanguage(setting, system).lang).toBe(lang);
  });

  it('reads a stored fr as follow_system', () => {
    localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, '"fr"');
    expect(readInterfaceLanguageSetting()).toBe('follow_system');
  });

  it.each([
    ['karvo://localhost/index.html?lang=ja-JP#/home', 'ja', 'ja'],
    ['karvo://localhost/index.html#/setting?focus=x&LANG=ZH-tw', 'zh', 'zh-CN'],
    ['karvo://localhost/index.html?lang=fr', 'en', 'en'],
    ['karvo://localhost/index.html', 'en', 'en'],
  ])('takes the request language of %s as %s', (href, lang, accept) => {
    localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, '"en"');
    const entry = getRequestLanguage(href);
    expect([entry.lang, entry.acceptLanguage]).toEqual([lang, accept]);
  });

  it('lets lang=ja-JP set the account language while the interface follows the setting', () => {
    localStorage.setItem(StorageKeys.INTERFACE_LANGUAGE, '"zh"');
    expect(getRequestLanguage('karvo://localhost/index.html?lang=ja-JP').lang).toBe('ja');
    expect(getEffectiveInterfaceLanguage(readInterfaceLanguageSetting(), 'en-US').lang).toBe('zh');
  });
});
