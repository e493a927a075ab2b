// main-page's title follows the OS language, not the interface language: a
// Chinese system shows the Chinese product name.
import { osLocale, setWindowTitle } from '../../native';
import { getEffectiveInterfaceLanguage } from '../../settings';

// fixed-text: the product's name, Chinese on a Chinese system and English elsewhere, whatever the interface language.
export const CHINESE_PRODUCT_NAME = '澄音随记';
export const PRODUCT_NAME = 'Tavro';

export async function setMainWindowTitle(): Promise<void> {
  let locale: string | null | undefined;
  try {
    locale = await osLocale();
  } catch {
    locale = undefined;
  }
  const system = locale || (typeof navigator === 'undefined' ? '' : navigator.language);
  const title = getEffectiveInterfaceLanguage('follow_system', system).lang === 'zh' ? CHINESE_PRODUCT_NAME : PRODUCT_NAME;
  document.title = title;
  await setWindowTitle(title).catch(() => {});
}
