// The window's copy of the user's stored switches, at script load: the
// crash-report switch (handed to the native side, whose client starts off
// on every run), the interface language and, in the main and settings
// windows, the analytics switch. A switch changed by another window (the
// "storage" notification) is applied here the same way.
import { errorText, logError, setSentryEnabled } from '../native';
import {
  analyticsEnabledFromStorageValue,
  crashReportingFromStorageValue,
  onStorageChange,
  readAnalyticsEnabled,
  readCrashReportingEnabled,
  readInterfaceLanguageSetting,
  StorageKeys,
} from '../settings';
import type { StartupContext } from '../wiring';
import { setIsAnalyticsSwitch, setIsCrashLoggerSwitch, setLanguageType } from './setter-slice';

function applyCrashReporting(ctx: StartupContext, enabled: boolean): void {
  ctx.store.dispatch(setIsCrashLoggerSwitch(enabled));
  setSentryEnabled(enabled).catch((e) => logError(`[sentry] set_sentry_enabled failed: ${errorText(e)}`));
}

/** Runs the load steps; answers the function that undoes the listeners. */
export function loadPreferences(ctx: StartupContext): () => void {
  const stops: Array<() => void> = [];

  applyCrashReporting(ctx, readCrashReportingEnabled());
  stops.push(
    onStorageChange((e) => {
      if (e.key === StorageKeys.CRASH_REPORTING_ENABLED) applyCrashReporting(ctx, crashReportingFromStorageValue(e.newValue));
    }),
  );

  ctx.store.dispatch(setLanguageType(readInterfaceLanguageSetting()));

  if (ctx.role === 'main' || ctx.role === 'setting') {
    ctx.store.dispatch(setIsAnalyticsSwitch(readAnalyticsEnabled()));
    stops.push(
      onStorageChange((e) => {
        if (e.key === StorageKeys.ANALYTICS_ENABLED) ctx.store.dispatch(setIsAnalyticsSwitch(analyticsEnabledFromStorageValue(e.newValue)));
      }),
    );
  }
  return () => stops.forEach((s) => s());
}
