// The stored interface-language setting: "zh", "en", "ja" or
// "follow_system"; anything else reads, and is written, as "follow_system".
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';

export type InterfaceLanguageSetting = 'zh' | 'en' | 'ja' | 'follow_system';
const VALUES: readonly string[] = ['zh', 'en', 'ja', 'follow_system'];

export const normalizeInterfaceLanguage = (value: unknown): InterfaceLanguageSetting =>
  typeof value === 'string' && VALUES.includes(value) ? (value as InterfaceLanguageSetting) : 'follow_system';

export const readInterfaceLanguageSetting = (): InterfaceLanguageSetting =>
  normalizeInterfaceLanguage(readStored(StorageKeys.INTERFACE_LANGUAGE));

export function writeInterfaceLanguageSetting(value: unknown): InterfaceLanguageSetting {
  const stored = normalizeInterfaceLanguage(value);
  writeStored(StorageKeys.INTERFACE_LANGUAGE, stored);
  return stored;
}
