// The domain events of a window: one bus per domain with its mirror to the
// other windows, the record every change is announced in, and the read
// models' rule for taking each event once.
export { AcceptOnce } from './accept-once';
export { isDomainEvent, newEventId, type DomainEvent } from './domain-event';
export type { PublishOptions } from './event-bus';
export {
  createDomainBuses,
  DomainBus,
  type AuthEvents,
  type DomainBuses,
  type DomainName,
  type EventName,
  type EventPayload,
  type FileEvents,
  type ImportEvents,
  type MirrorMessage,
  type SummaryEvents,
  type TranscriptionEvents,
} from './domain-buses';
