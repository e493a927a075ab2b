// The native window shell as one page sees it, for unit tests: the bridge
// object the shell injects before any script runs, with commands answered by
// the test, events delivered to the page's listeners and page channels kept.
// Every test that needs a shell uses this one; memory-windows.ts beside it is
// the event service between several windows.
//
// Guaranteed: each command is recorded with its arguments as the bridge
// sends them (a JSON copy, so a channel appears as its id); what `answer`
// throws rejects the call with that value; an event reaches the listeners
// as a JSON copy of its payload. remove() takes the bridge away again.
import type { KarvoInternals } from '../client';

export type CommandArgs = Record<string, unknown>;

export interface FakeShellOptions {
  // The window's label as the shell knows it.
  label?: string;
  // The mark of a run for automation.
  automation?: boolean;
  // The base of the media server's URLs.
  mediaBase?: string;
  // The reply to a command; without it every command answers null.
  answer?: (command: string, args: CommandArgs) => unknown;
}

export interface FakeShell {
  readonly calls: Array<{ command: string; args: CommandArgs }>;
  readonly channels: Map<number, (message: unknown) => void>;
  /** The arguments of every call of one command, in order. */
  argsOf(command: string): CommandArgs[];
  /** The messages the page sent to the native log. */
  logLines(): string[];
  /** Sends a native event to the page. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  remove(): void;
}

export function installFakeShell(options: FakeShellOptions = {}): FakeShell {
  const calls: FakeShell['calls'] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const channels = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  const internals: KarvoInternals = {
    label: options.label,
    automation: options.automation,
    mediaBase: options.mediaBase,
    invoke: async (command, args) => {
      const sent = JSON.parse(JSON.stringify(args ?? {})) as CommandArgs;
      calls.push({ command, args: sent });
      return options.answer ? options.answer(command, sent) : null;
    },
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => void set.delete(handler);
    },
    channel: (handler) => {
      channels.set(nextChannel, handler);
      return nextChannel++;
    },
    dropChannel: (id) => void channels.delete(id),
  };
  window.__KARVO_INTERNALS__ = internals;
  return {
    calls,
    channels,
    argsOf: (command) => calls.filter((c) => c.command === command).map((c) => c.args),
    logLines: () => calls.filter((c) => c.command === 'plugin:log|log').map((c) => String(c.args.message)),
    emit: (event, payload) => {
      const text = JSON.stringify(payload ?? null);
      for (const handler of [...(listeners.get(event) ?? [])]) handler(JSON.parse(text));
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    remove: () => {
      if (window.__KARVO_INTERNALS__ === internals) delete window.__KARVO_INTERNALS__;
    },
  };
}
