// The page's side of the native bridge. The shell injects
// window.__KARVO_INTERNALS__ before any page script runs; everything else in
// the front end reaches the native side through this module, so a test can
// put a fake internals object in its place.
//
// Guaranteed: a command's rejection carries the native error text unchanged
// (a string); outside the native shell every call rejects with
// NOT_IN_NATIVE_SHELL instead of throwing.

export type EventHandler<T> = (payload: T) => void;

export interface KarvoInternals {
  invoke(command: string, args: unknown): Promise<unknown>;
  // The native side sends an event only while the page listens to it; the
  // script asks for a name with its first handler and gives it up with its last.
  listen(event: string, handler: (payload: unknown) => void): () => void;
  // A page channel: the callback gets each message the native side sends
  // on the returned id, in order, until the channel is dropped.
  channel?(handler: (message: unknown) => void): number;
  dropChannel?(id: number): void;
  // The window's label as the shell knows it.
  readonly label?: string;
  // Set only when the program runs for automation (WebDriver tests).
  readonly automation?: boolean;
  // The base of the shell's media server's URLs, "http://127.0.0.1:<port>/<secret>/";
  // absent when the shell has none.
  readonly mediaBase?: string;
}

declare global {
  interface Window {
    __KARVO_INTERNALS__?: KarvoInternals;
  }
}

export const NOT_IN_NATIVE_SHELL = 'native bridge is not available in this page';

function internals(): KarvoInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__KARVO_INTERNALS__;
}

/** True when the page runs inside the native window shell. */
export function isNativeShell(): boolean {
  return internals() !== undefined;
}

/** The label the shell gave this window, when inside the shell. */
export function nativeWindowLabel(): string | undefined {
  return internals()?.label;
}

/** The base of the media server's URLs, when the shell runs one. */
export function nativeMediaBase(): string | undefined {
  return internals()?.mediaBase;
}

/** True only when the shell runs for automation and marked its bridge so. */
export function isAutomationRun(): boolean {
  return internals()?.automation === true;
}

/** Calls a native command (or a shell service operation "plugin:…|…") with
 *  one argument object. Resolves with the decoded reply; rejects with the
 *  error text. */
export function invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const found = internals();
  if (!found) return Promise.reject(NOT_IN_NATIVE_SHELL);
  return found.invoke(name, args ?? {}) as Promise<T>;
}

/** Calls handler with each payload of the named event until the returned
 *  function is called. Throws outside the native shell. */
export function listenRaw<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  const found = internals();
  if (!found) throw new Error(NOT_IN_NATIVE_SHELL);
  return found.listen(event, handler as (payload: unknown) => void);
}

/** A page channel to pass as a command argument: its id goes to the native
 *  side, which sends messages to onMessage in the order sent. */
export class Channel<T = unknown> {
  readonly id: number;
  constructor(public onMessage: (message: T) => void = () => {}) {
    const make = internals()?.channel;
    if (!make) throw new Error('native bridge has no channels');
    this.id = make((message) => this.onMessage(message as T));
  }
  /** No more messages reach onMessage. */
  close(): void {
    internals()?.dropChannel?.(this.id);
  }
  toJSON(): number {
    return this.id;
  }
}
