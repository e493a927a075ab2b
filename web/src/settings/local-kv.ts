// Reading and writing JSON values in the web view's local storage, which
// all windows share. Without local storage (no page window) reads give
// nothing and writes do nothing.

function storage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

/** The parsed value, or undefined when the key is absent or not JSON. */
export function readStored<T = unknown>(key: string): T | undefined {
  const text = storage()?.getItem(key);
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as T;
  } catch {
    console.warn('[local-kv] failed to parse key: ' + key);
    return undefined;
  }
}

/** True when the key holds anything, readable or not. */
export function hasStored(key: string): boolean {
  return (storage()?.getItem(key) ?? null) !== null;
}

/** The keys that begin with the prefix. */
export function storedKeysWithPrefix(prefix: string): string[] {
  const store = storage();
  if (!store) return [];
  const keys: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key !== null && key.startsWith(prefix)) keys.push(key);
  }
  return keys;
}

export function writeStored(key: string, value: unknown): void {
  storage()?.setItem(key, JSON.stringify(value));
}

export function removeStored(key: string): void {
  storage()?.removeItem(key);
}

/** Calls handler with each "storage" notification raised by another window. */
export function onStorageChange(handler: (e: StorageEvent) => void): () => void {
  if (typeof window === 'undefined') return () => {};
  window.addEventListener('storage', handler);
  return () => window.removeEventListener('storage', handler);
}
