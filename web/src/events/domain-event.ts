// The record of every announced change, and how its id is drawn.

export interface DomainEvent<P = unknown> {
  eventId: string;
  eventType: string;
  aggregateId: string;
  version: number;
  occurredAt: number;
  payload: P;
}

/** A random UUID; where no UUID source exists, the time, "-" and a random
 *  base-36 text. */
export function newEventId(): string {
  const c = typeof crypto === 'undefined' ? undefined : crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export function isDomainEvent(value: unknown): value is DomainEvent {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.eventId === 'string' &&
    typeof v.eventType === 'string' &&
    typeof v.aggregateId === 'string' &&
    typeof v.version === 'number' &&
    typeof v.occurredAt === 'number'
  );
}
