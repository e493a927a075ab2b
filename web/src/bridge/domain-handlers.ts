// Registering one domain's handlers in "main-page": each request name runs
// the local operation and answers with the envelope. A second registration
// of the same domain does nothing.
import { toEnvelope } from './envelope';
import type { WindowBridge } from './window-bridge';

export type LocalOperation = (payload: unknown) => unknown;

export class DomainHandlerRegistry {
  private readonly registered = new Map<string, Promise<void>>();

  constructor(private readonly bridge: WindowBridge) {}

  register(domain: string, code: string, operations: Record<string, LocalOperation>): Promise<void> {
    const existing = this.registered.get(domain);
    if (existing) return existing;
    const started = Promise.all(
      Object.entries(operations).map(([event, run]) =>
        this.bridge.registerHandler(event, (payload) => toEnvelope(code, async () => run(payload))),
      ),
    ).then(() => undefined);
    this.registered.set(domain, started);
    return started;
  }
}
