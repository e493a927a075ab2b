// Switching the date library and the translations to the language that the
// setting gives on this system.
import { getEffectiveInterfaceLanguage, type InterfaceLanguageSetting } from '../settings';
import { applyInterfaceLanguage } from './i18n';

export function applyEffectiveLanguage(setting: InterfaceLanguageSetting): Promise<void> {
  return applyInterfaceLanguage(getEffectiveInterfaceLanguage(setting));
}
