// The page's side of the native bridge. The shell injects
// window.__KARVO_INTERNALS__ before any page script runs; everything else in the
// front end reaches the native side through invoke() and listen() here, so a
// test can put a fake internals object in its place.

export type EventHandler<T> = (payload: T) => void;

export interface KarvoInternals {
  invoke(command: string, args: unknown): Promise<unknown>;
  // The native side sends an event only while the page listens to it.
  listen(event: string, handler: (payload: unknown) => void): () => void;
  // A page channel: the callback gets each message the native side sends
  // on the returned id, in order, until the channel is dropped.
  channel?(handler: (message: unknown) => void): number;
  dropChannel?(id: number): void;
  // The window's label as the shell knows it.
  readonly label?: string;
}

declare global {
  interface Window {
    __KARVO_INTERNALS__?: KarvoInternals;
  }
}

function internals(): KarvoInternals {
  const found = window.__KARVO_INTERNALS__;
  if (!found) throw new Error('native bridge is not available in this page');
  return found;
}

/** Calls a native command with one argument object. Resolves with the reply
 *  value; rejects with the command's error text (a string). */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return internals().invoke(command, args) as Promise<T>;
}

/** Calls handler with each payload of the named native event until the
 *  returned function is called. */
export function listen<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  return internals().listen(event, handler as (payload: unknown) => void);
}

/** A page channel to pass as a command argument: its id goes to the native
 *  side, which sends messages to onMessage in the order sent. */
export class Channel<T = unknown> {
  readonly id: number;
  constructor(public onMessage: (message: T) => void = () => {}) {
    const make = internals().channel;
    if (!make) throw new Error('native bridge has no channels');
    this.id = make((message) => this.onMessage(message as T));
  }
  /** No more messages reach onMessage. */
  close(): void {
    internals().dropChannel?.(this.id);
  }
  toJSON(): number {
    return this.id;
  }
}

export function isNativeAvailable(): boolean {
  return window.__KARVO_INTERNALS__ !== undefined;
}
