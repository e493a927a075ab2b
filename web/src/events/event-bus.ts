// One domain event bus: publishing calls every handler of the type
// synchronously, in registration order.
//
// Guaranteed: a throwing handler is logged on the console and the others
// still run; publish answers the record it delivered.
// Not guaranteed: that work a handler starts asynchronously has ended when
// publish returns.
import { newEventId, type DomainEvent } from './domain-event';

export interface PublishOptions {
  eventId?: string;
  aggregateId?: string;
  version?: number;
  occurredAt?: number;
  // false keeps a mirrored type in this window.
  broadcast?: boolean;
}

export interface BusDefaults {
  aggregateId(payload: unknown): string;
  version(payload: unknown, now: number): number;
}

export type DomainHandler = (event: DomainEvent) => void;

export class EventBus {
  private readonly handlers = new Map<string, DomainHandler[]>();

  constructor(private readonly defaults: BusDefaults) {}

  /** Builds the record (the bus's defaults for what is missing) and delivers it. */
  publish(eventType: string, payload: unknown, options: PublishOptions = {}): DomainEvent {
    const now = Date.now();
    const record: DomainEvent = {
      eventId: options.eventId ?? newEventId(),
      eventType,
      aggregateId: options.aggregateId ?? this.defaults.aggregateId(payload),
      version: options.version ?? this.defaults.version(payload, now),
      occurredAt: options.occurredAt ?? now,
      payload,
    };
    return this.publishRecord(record);
  }

  /** Delivers an existing record unchanged (a mirrored event). */
  publishRecord(record: DomainEvent): DomainEvent {
    for (const handler of [...(this.handlers.get(record.eventType) ?? [])]) {
      try {
        handler(record);
      } catch (e) {
        console.error('[event-center] handler failed eventType=' + record.eventType, e);
      }
    }
    return record;
  }

  subscribe(eventType: string, handler: DomainHandler): () => void {
    const list = this.handlers.get(eventType) ?? [];
    list.push(handler);
    this.handlers.set(eventType, list);
    return () => {
      const current = this.handlers.get(eventType);
      if (!current) return;
      const at = current.indexOf(handler);
      if (at >= 0) current.splice(at, 1);
    };
  }
}
