// Switching the date library and the translations to the language that the
// setting gives on this system.
import type { InterfaceLanguageSetting } from '../settings/interface-language';
import { applyInterfaceLanguage } from './i18n';
import { getEffectiveInterfaceLanguage } from './languages';

export function applyEffectiveLanguage(setting: InterfaceLanguageSetting): Promise<void> {
  return applyInterfaceLanguage(getEffectiveInterfaceLanguage(setting));
}
