// The crash-report switch: absent reads true, anything but the flag true
// reads false; writing stores exactly true or false.
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';

export const readCrashReportingEnabled = (): boolean => {
  const stored = readStored(StorageKeys.CRASH_REPORTING_ENABLED);
  return stored === undefined ? true : stored === true;
};

export function writeCrashReportingEnabled(value: boolean): boolean {
  writeStored(StorageKeys.CRASH_REPORTING_ENABLED, value === true);
  return value === true;
}

/** The switch carried by a "storage" notification's new value: absent or
 *  unreadable reads as true. */
export function crashReportingFromStorageValue(newValue: string | null): boolean {
  if (newValue === null) return true;
  try {
    return JSON.parse(newValue) === true;
  } catch (e) {
    console.warn('[crash-reporting-settings] failed to parse storage event value:', e);
    return true;
  }
}
