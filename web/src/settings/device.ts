// The cached device identity: the id the native side gives ("30-" and 32
// lower-case hex digits) and the device name. A cached value of any other
// form reads as nothing, so the caller asks the native side again.
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';

const DEVICE_ID_FORM = /^30-[0-9a-f]{32}$/;

export function readCachedDeviceUuid(): string | undefined {
  const stored = readStored(StorageKeys.DEVICE_UUID);
  return typeof stored === 'string' && DEVICE_ID_FORM.test(stored) ? stored : undefined;
}
export const writeCachedDeviceUuid = (id: string): void => writeStored(StorageKeys.DEVICE_UUID, id);

export function readCachedDeviceName(): string | undefined {
  const stored = readStored(StorageKeys.DEVICE_NAME);
  return typeof stored === 'string' && stored.trim() !== '' ? stored : undefined;
}
export const writeCachedDeviceName = (name: string): void => writeStored(StorageKeys.DEVICE_NAME, name);
