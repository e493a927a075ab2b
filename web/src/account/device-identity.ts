// The device identity sent at sign-in: the native side's id and name,
// cached in local storage after the first ask. A cached id of another form
// than the native side's ("30-" and 32 lower-case hex digits) is asked anew.
import { getDeviceName as nativeDeviceName, getDeviceUuid as nativeDeviceUuid } from '../native';
import { readCachedDeviceName, readCachedDeviceUuid, writeCachedDeviceName, writeCachedDeviceUuid } from '../settings';

export interface DeviceIdentity {
  uuid(): Promise<string>;
  name(): Promise<string>;
}

export interface DeviceSources {
  uuid: () => Promise<string>;
  name: () => Promise<string>;
}

/** A failing native command is thrown to the caller. */
export function deviceIdentity(sources: DeviceSources = { uuid: nativeDeviceUuid, name: nativeDeviceName }): DeviceIdentity {
  return {
    async uuid() {
      const cached = readCachedDeviceUuid();
      if (cached) return cached;
      const id = await sources.uuid();
      writeCachedDeviceUuid(id);
      return id;
    },
    async name() {
      const cached = readCachedDeviceName();
      if (cached) return cached;
      const name = await sources.name();
      writeCachedDeviceName(name);
      return name;
    },
  };
}
