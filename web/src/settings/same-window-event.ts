// A change announced inside the writing window. A write raises the "storage"
// notification only in the other windows, so a setting that its own window
// must follow at once also sends a window event, with the stored value as
// its detail. The module that writes the setting owns the event's two ends.
export interface SameWindowEvent<T> {
  emit(detail: T): void;
  listen(handler: (detail: T) => void): () => void;
}

export function sameWindowEvent<T>(name: string): SameWindowEvent<T> {
  return {
    emit(detail) {
      if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(name, { detail }));
    },
    listen(handler) {
      if (typeof window === 'undefined') return () => {};
      const listener = (e: Event) => handler((e as CustomEvent<T>).detail);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    },
  };
}
