// The crash-report switch as every window applies it: the page client's tag
// and the native client's state follow the stored switch at load and on
// every change another window makes; the settings page's toggle stores a
// new value and, when it cannot be applied, puts the previous one back
// everywhere. The native client follows the last window that applied.
//
// Guaranteed: a failed hand-over to the native side is logged, never
// thrown, except by the toggle, which answers false after its roll-back.
// Thread rule: a page has one thread.
import { errorText } from '../native';
import {
  crashReportingFromStorageValue,
  onStorageChange,
  readCrashReportingEnabled,
  StorageKeys,
  writeCrashReportingEnabled,
} from '../settings';

export interface CrashSwitchDeps {
  // The native client's switch ("set_sentry_enabled").
  native(enabled: boolean): Promise<unknown>;
  // The page client's crashReportingEnabled tag.
  tag(enabled: boolean): void;
  // The window's store, which the settings page shows.
  show(enabled: boolean): void;
  log(line: string): void;
}

export async function applyCrashReportingEnabled(enabled: boolean, deps: Pick<CrashSwitchDeps, 'native' | 'tag'>): Promise<void> {
  deps.tag(enabled);
  await deps.native(enabled);
}

/** Applies the stored switch now and each value another window stores;
 *  answers the removal of the listener. */
export function followCrashReportingSwitch(deps: CrashSwitchDeps): () => void {
  const apply = (enabled: boolean, when: 'initial' | 'storage') => {
    deps.show(enabled);
    applyCrashReportingEnabled(enabled, deps).catch((e) => deps.log(`[sentry] failed to sync ${when} enabled state: ${errorText(e)}`));
  };
  apply(readCrashReportingEnabled(), 'initial');
  return onStorageChange((e) => {
    if (e.key === StorageKeys.CRASH_REPORTING_ENABLED) apply(crashReportingFromStorageValue(e.newValue), 'storage');
  });
}

/** The settings page's toggle: stores, shows and applies the value; when
 *  applying fails, the previous value is stored, shown and applied again
 *  and the answer is false (the page shows its save failure). */
export async function changeCrashReportingEnabled(enabled: boolean, deps: CrashSwitchDeps): Promise<boolean> {
  const previous = readCrashReportingEnabled();
  deps.show(writeCrashReportingEnabled(enabled));
  try {
    await applyCrashReportingEnabled(enabled, deps);
    return true;
  } catch (e) {
    deps.show(writeCrashReportingEnabled(previous));
    try {
      await applyCrashReportingEnabled(previous, deps);
    } catch (again) {
      deps.log('[sentry] failed to rollback crash reporting runtime state: ' + errorText(again));
    }
    deps.log('[sentry] failed to save crash reporting setting: ' + errorText(e));
    return false;
  }
}
