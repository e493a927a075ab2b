// The crash-report switch.
import { StorageKeys } from './keys';
import { storedSwitch } from './stored-switch';

const crashReporting = storedSwitch(
  StorageKeys.CRASH_REPORTING_ENABLED,
  '[crash-reporting-settings] failed to parse storage event value:',
);

export const readCrashReportingEnabled = crashReporting.read;
export const writeCrashReportingEnabled = crashReporting.write;
/** The switch carried by a "storage" notification's new value. */
export const crashReportingFromStorageValue = crashReporting.fromStorageValue;
