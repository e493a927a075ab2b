// "setting-window-navigate": moves an open settings window to a page. The
// window that opens the settings sends it; the settings layout follows it.
import { emitToWindow, listenEvent, SETTING_WINDOW_LABEL } from '../native';
import type { SettingFocus } from './routes';

const SETTING_WINDOW_NAVIGATE = 'setting-window-navigate';

export interface SettingNavigation {
  route?: string;
  focus?: SettingFocus;
}

/** Sends the navigation to the settings window; fails when it is not open. */
export const emitSettingWindowNavigate = (navigation: SettingNavigation): Promise<void> =>
  emitToWindow(SETTING_WINDOW_LABEL, SETTING_WINDOW_NAVIGATE, navigation);

/** Calls handler with each navigation sent to this window; resolves once
 *  listening, with the function that stops it. */
export const listenSettingWindowNavigate = (handler: (navigation: SettingNavigation) => void): Promise<() => void> =>
  listenEvent<SettingNavigation>(SETTING_WINDOW_NAVIGATE, handler);
