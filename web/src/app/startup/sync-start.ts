// The synchronous start of every window, at script load: the crash-report
// switch, the stored interface language and, in the main and settings
// windows, the analytics switch. A switch changed by another window (the
// "storage" notification) is applied here the same way.
import { setSentryEnabled } from '../../native/commands/sentry-shortcut';
import { logError, errorText } from '../../native/log';
import { getWindowLabel, getWindowRole, MAIN_WINDOW_LABEL, type WindowRole } from '../../native/window-role';
import { crashReportingFromStorageValue, readCrashReportingEnabled } from '../../settings/crash-reporting';
import { readInterfaceLanguageSetting } from '../../settings/interface-language';
import { StorageKeys } from '../../settings/keys';
import { onStorageChange } from '../../settings/local-kv';
import { setIsAnalyticsSwitch, setIsCrashLoggerSwitch, setLanguageType } from '../../store/setter-slice';
import type { AppStore } from '../../store/store';
import type { StartupSlots } from './slots';

function applyCrashReporting(store: AppStore, slots: StartupSlots, enabled: boolean, role: WindowRole): void {
  slots.initCrashReportClient?.(enabled, role);
  store.dispatch(setIsCrashLoggerSwitch(enabled));
  // The native client starts off on every run; the page hands it the choice.
  setSentryEnabled(enabled).catch((e) => logError(`[sentry] set_sentry_enabled failed: ${errorText(e)}`));
}

/** Runs the synchronous steps; answers the function that undoes the listeners. */
export function startWindowSync(store: AppStore, slots: StartupSlots): () => void {
  const role = getWindowRole();
  const stops: Array<() => void> = [];

  applyCrashReporting(store, slots, readCrashReportingEnabled(), role);
  stops.push(
    onStorageChange((e) => {
      if (e.key === StorageKeys.CRASH_REPORTING_ENABLED)
        applyCrashReporting(store, slots, crashReportingFromStorageValue(e.newValue), role);
    }),
  );

  store.dispatch(setLanguageType(readInterfaceLanguageSetting()));

  if (role === 'main' || role === 'setting') {
    const readAnalytics = slots.readAnalyticsEnabled;
    if (readAnalytics) {
      const applyAnalytics = (enabled: boolean) => {
        slots.initAnalytics?.(enabled, role);
        store.dispatch(setIsAnalyticsSwitch(enabled));
      };
      applyAnalytics(readAnalytics());
      const key = slots.analyticsStorageKey ?? StorageKeys.ANALYTICS_ENABLED;
      stops.push(onStorageChange((e) => e.key === key && applyAnalytics(readAnalytics())));
    }
    if (getWindowLabel() === MAIN_WINDOW_LABEL && slots.startAnalyticsSubscriptions) {
      const stop = slots.startAnalyticsSubscriptions();
      window.addEventListener('unload', stop, { once: true });
      stops.push(stop);
    }
  }
  return () => stops.forEach((s) => s());
}
