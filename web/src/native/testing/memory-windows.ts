// An in-memory event service for tests: several windows, each with its own
// transport, delivered the way the shell delivers (payloads as JSON copies,
// never in the sender's call; "emit" to every listening window, the sender
// included; "emit_to" only to the target, failing for a window not open).
import type { WindowTransport } from '../window-transport';

type Handler = (payload: unknown) => void;

export class MemoryWindows {
  private readonly listeners = new Map<string, Map<string, Set<Handler>>>();
  private readonly open = new Set<string>();
  readonly sent: Array<{ from: string; to: string | '*'; name: string; payload: unknown }> = [];
  // When set, emits from a window fail with this text (a broken bridge).
  failSendsWith: string | undefined;

  transport(label: string): WindowTransport {
    this.open.add(label);
    if (!this.listeners.has(label)) this.listeners.set(label, new Map());
    return {
      ownLabel: () => label,
      listen: async <T>(name: string, handler: (payload: T) => void) => {
        const byName = this.listeners.get(label)!;
        const set = byName.get(name) ?? new Set<Handler>();
        byName.set(name, set);
        const h = handler as Handler;
        set.add(h);
        return () => {
          set.delete(h);
        };
      },
      emit: async (name, payload) => {
        if (this.failSendsWith) throw this.failSendsWith;
        this.sent.push({ from: label, to: '*', name, payload });
        for (const target of this.open) this.deliver(target, name, payload);
      },
      emitTo: async (target, name, payload) => {
        if (this.failSendsWith) throw this.failSendsWith;
        if (!this.open.has(target)) throw 'window not found: ' + target;
        this.sent.push({ from: label, to: target, name, payload });
        this.deliver(target, name, payload);
      },
    };
  }

  close(label: string): void {
    this.open.delete(label);
    this.listeners.delete(label);
  }

  listenerCount(label: string, name: string): number {
    return this.listeners.get(label)?.get(name)?.size ?? 0;
  }

  private deliver(target: string, name: string, payload: unknown): void {
    const text = JSON.stringify(payload ?? null);
    void Promise.resolve().then(() => {
      for (const h of [...(this.listeners.get(target)?.get(name) ?? [])]) h(JSON.parse(text));
    });
  }
}
