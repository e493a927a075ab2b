// The rule of the stored on/off switches (crash reports, analytics): an
// absent key reads true, any stored value but the flag true reads false, and
// writing stores exactly true or false. A value carried by another window's
// "storage" notification reads the same way, an unreadable one as true.
import { readStored, writeStored } from './local-kv';

export interface StoredSwitch {
  read(): boolean;
  write(value: boolean): boolean;
  fromStorageValue(newValue: string | null): boolean;
}

export function storedSwitch(key: string, parseWarning: string): StoredSwitch {
  return {
    read() {
      const stored = readStored(key);
      return stored === undefined ? true : stored === true;
    },
    write(value) {
      writeStored(key, value === true);
      return value === true;
    },
    fromStorageValue(newValue) {
      if (newValue === null) return true;
      try {
        return JSON.parse(newValue) === true;
      } catch (e) {
        console.warn(parseWarning, e);
        return true;
      }
    },
  };
}
