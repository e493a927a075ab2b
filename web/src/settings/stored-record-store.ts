// A stored settings record as the windows use it: a cache over the record
// that tells its subscribers about changes, this window's (its own writes
// and, where the record announces them, writes by other code of the window)
// and, through the storage notification, the other windows'.
//
// Guaranteed: getSnapshot answers the same object while no field changed;
// an update that changes nothing writes nothing and notifies nobody.
// Thread rule: a page has one thread.
import { useSyncExternalStore } from 'react';
import { onStorageChange } from './local-kv';

export interface StoredRecord<T extends object> {
  // Its local-storage key: a storage notification of another key is not
  // its (one of no key, a cleared storage, is).
  key: string;
  read(): T;
  // Stores the record and answers the stored (normalised) value.
  write(value: T): T;
  // Writes inside this window that did not go through the store.
  listenSameWindow?: (handler: () => void) => () => void;
}

type Listener<T> = (value: T) => void;

// Settings records hold plain values only.
const sameRecord = <T extends object>(a: T, b: T): boolean =>
  Object.keys({ ...a, ...b }).every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);

export class StoredRecordStore<T extends object> {
  private cache: T;
  private readonly listeners = new Set<Listener<T>>();
  private stops: Array<() => void> | undefined;
  // Set while the store writes: the write's own announcement is not news.
  private writing = false;

  constructor(private readonly record: StoredRecord<T>) {
    this.cache = record.read();
  }

  getSnapshot = (): T => {
    const read = this.record.read();
    if (!sameRecord(read, this.cache)) this.cache = read;
    return this.cache;
  };

  subscribe = (listener: Listener<T>): (() => void) => {
    this.listeners.add(listener);
    if (!this.stops) {
      const reread = () => {
        if (this.writing) return;
        const read = this.record.read();
        if (sameRecord(read, this.cache)) return;
        this.cache = read;
        this.notify();
      };
      this.stops = [
        onStorageChange((e) => {
          if (e.key === null || e.key === this.record.key) reread();
        }),
      ];
      if (this.record.listenSameWindow) this.stops.push(this.record.listenSameWindow(reread));
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0) {
        for (const stop of this.stops ?? []) stop();
        this.stops = undefined;
      }
    };
  };

  update(partial: Partial<T>): T {
    const current = this.getSnapshot();
    const merged = { ...current, ...partial };
    if (sameRecord(merged, current)) return current;
    this.writing = true;
    try {
      this.cache = this.record.write(merged);
    } finally {
      this.writing = false;
    }
    this.notify();
    return this.cache;
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(this.cache);
  }
}

/** The record, re-rendering on each change. */
export function useStoredRecord<T extends object>(store: StoredRecordStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
