// The analytics settings: the switch, the older consent entry it replaces,
// the debug flag, the first-report markers and the ids of model downloads in
// progress.
import { analyticsDownloadIdKey, analyticsFirstMarkerKey, StorageKeys } from './keys';
import { hasStored, readStored, removeStored, writeStored } from './local-kv';
import { storedSwitch } from './stored-switch';

const analytics = storedSwitch(StorageKeys.ANALYTICS_ENABLED, '[analytics-settings] failed to parse storage event value:');

export const readAnalyticsEnabled = analytics.read;
export const writeAnalyticsEnabled = analytics.write;
/** The switch carried by a "storage" notification's new value. */
export const analyticsEnabledFromStorageValue = analytics.fromStorageValue;

/** Replaces an older consent entry by the switch: the entry is removed and
 *  the switch written on, except that an entry holding false keeps
 *  analytics off (an older refusal is not overridden). Answers the switch
 *  written, or nothing when there was no entry. */
export function migrateAnalyticsConsent(): boolean | undefined {
  if (!hasStored(StorageKeys.ANALYTICS_CONSENT)) return undefined;
  const refused = readStored(StorageKeys.ANALYTICS_CONSENT) === false;
  removeStored(StorageKeys.ANALYTICS_CONSENT);
  return writeAnalyticsEnabled(!refused);
}

/** True only when the flag true is stored. */
export const readAnalyticsDebug = (): boolean => readStored(StorageKeys.ANALYTICS_DEBUG) === true;

export const hasAnalyticsFirstMarker = (event: string, key: string): boolean =>
  readStored(analyticsFirstMarkerKey(event, key)) === true;
export const setAnalyticsFirstMarker = (event: string, key: string): void => writeStored(analyticsFirstMarkerKey(event, key), true);

/** The stored id when it is a text that is not empty. */
export function readAnalyticsDownloadId(modelId: string): string | undefined {
  const stored = readStored(analyticsDownloadIdKey(modelId));
  return typeof stored === 'string' && stored !== '' ? stored : undefined;
}
export const writeAnalyticsDownloadId = (modelId: string, id: string): void => writeStored(analyticsDownloadIdKey(modelId), id);
export const removeAnalyticsDownloadId = (modelId: string): void => removeStored(analyticsDownloadIdKey(modelId));
