// The window's copy of the user's stored interface language, at script
// load. The crash-report and analytics switches are reporting's: it puts
// them into this store when it applies them.
import { readInterfaceLanguageSetting } from '../settings';
import type { StartupContext } from '../wiring';
import { setLanguageType } from './setter-slice';

export function loadPreferences(ctx: StartupContext): void {
  ctx.store.dispatch(setLanguageType(readInterfaceLanguageSetting()));
}
