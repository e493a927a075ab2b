// Opening the program's secondary windows from a page.
import { errorText, isNativeShell, logDebug, logError, logInfo, openWindowCommand, SETTING_WINDOW_LABEL, type WindowConfig } from '../native';
import { ROUTE_SETTING, routeWithFocus, type SettingFocus } from './routes';
import { emitSettingWindowNavigate } from './setting-navigate';

// fixed-text: the settings window's title is Chinese in every interface language.
export const SETTING_WINDOW_TITLE = '设置';

export async function openWindow(config: WindowConfig): Promise<void> {
  logInfo(`[window-ui] openWindow requested label=${config.label} url=${config.url}`);
  try {
    await openWindowCommand(config);
    logInfo(`[window-ui] openWindow succeeded label=${config.label}`);
  } catch (e) {
    logError(`[window-ui] openWindow failed label=${config.label} message=${errorText(e)}`);
    throw e;
  }
}

export interface SettingWindowOptions {
  route?: string;
  focus?: SettingFocus;
}

/** Opens the settings window, or moves an open one to the requested page. */
export async function openSettingWindow(options?: SettingWindowOptions): Promise<void> {
  const route = options?.route ?? ROUTE_SETTING;
  logInfo(`[window-ui] openSettingWindow clicked route=${route}`);
  const target = routeWithFocus(route, options?.focus);
  try {
    await openWindowCommand({
      center: true,
      height: 638,
      label: SETTING_WINDOW_LABEL,
      min_height: 638,
      min_width: 1000,
      resizable: true,
      title: SETTING_WINDOW_TITLE,
      url: 'index.html#' + target,
      width: 1000,
    });
  } catch (e) {
    if (isNativeShell()) throw e;
    // A plain browser: this page becomes the settings page.
    window.location.hash = target;
    return;
  }
  if (!options) return;
  // A window created just now is not there yet (it is built a moment
  // later); its address already holds the route, so only an open one
  // needs the event.
  await emitSettingWindowNavigate({ route: options.route, focus: options.focus }).catch((e) =>
    logDebug(`[window-ui] openSettingWindow navigate not delivered message=${errorText(e)}`),
  );
}
