// The interface language the user chooses in the settings window: stored,
// applied to this window through the store, and sent to main-page, which
// follows it (a plain window event: main-page owns no copy of its own to
// reconcile).
import { emitToWindow, errorText, listenEvent, logWarn, MAIN_WINDOW_LABEL, WindowEvent } from '../native';
import { normalizeInterfaceLanguage, writeInterfaceLanguageSetting, type InterfaceLanguageSetting } from '../settings';
import type { WindowStore } from '../wiring';
import { setLanguageType } from './setter-slice';

export interface LanguageChange {
  languageType: InterfaceLanguageSetting;
}

/** Stores the choice (a failure to store throws and changes nothing), then
 *  applies and sends it. A main-page that cannot be reached keeps its
 *  language until its next start reads the stored one. */
export async function chooseInterfaceLanguage(store: WindowStore, value: unknown, isMain: boolean): Promise<InterfaceLanguageSetting> {
  const stored = writeInterfaceLanguageSetting(value);
  store.dispatch(setLanguageType(stored));
  if (!isMain)
    await emitToWindow(MAIN_WINDOW_LABEL, WindowEvent.LANGUAGE_CHANGE, { languageType: stored } satisfies LanguageChange).catch((e) =>
      logWarn(`[settings] language-change not delivered message=${errorText(e)}`),
    );
  return stored;
}

/** main-page: follows the settings window's choice. */
export function followLanguageChange(store: WindowStore): Promise<() => void> {
  return listenEvent<LanguageChange>(WindowEvent.LANGUAGE_CHANGE, (p) => {
    store.dispatch(setLanguageType(normalizeInterfaceLanguage(p?.languageType)));
  });
}
