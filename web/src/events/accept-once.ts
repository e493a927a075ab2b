// The read models' deduplication: an event is taken when its id is new and
// its version is not below the highest seen for its aggregate (equal
// versions pass). Taking it records both. The sets grow for the life of the
// window.
import type { DomainEvent } from './domain-event';

export class AcceptOnce {
  private readonly seenIds = new Set<string>();
  private readonly highestVersion = new Map<string, number>();

  acceptOnce(event: Pick<DomainEvent, 'eventId' | 'aggregateId' | 'version'>): boolean {
    if (this.seenIds.has(event.eventId)) return false;
    const highest = this.highestVersion.get(event.aggregateId);
    if (highest !== undefined && event.version < highest) return false;
    this.seenIds.add(event.eventId);
    if (highest === undefined || event.version > highest) this.highestVersion.set(event.aggregateId, event.version);
    return true;
  }
}
