// The per-domain buses of a window (files, transcription, summary, auth,
// import) with their defaults, and their mirrors to the other windows. The
// event names and payloads of a bus belong to its domain's folder, which
// adds them to the bus's table below by declaration merging:
//   declare module '../events' { interface FileEvents { 'domain:file-created': FileChanged } }
// A bus whose table is still empty takes any name with an unknown payload.
//
// Guaranteed: a mirrored type published here is sent to every window as
// {event, sourceLabel} without waiting; a window publishes a mirrored record
// from another window once, unchanged, and drops its own copy by label.
// Thread rule: a page has one thread; handlers run inside publish.
import { DomainMirror, logError, type WindowTransport } from '../native';
import { isDomainEvent, type DomainEvent } from './domain-event';
import { EventBus, type BusDefaults, type PublishOptions } from './event-bus';

// The event tables of the buses, each filled by its domain.
export interface FileEvents {}
export interface TranscriptionEvents {}
export interface SummaryEvents {}
export interface AuthEvents {}
export interface ImportEvents {}

/** The names a bus takes: its table's, or any while the table is empty. */
export type EventName<P> = [keyof P] extends [never] ? string : Extract<keyof P, string>;
/** The payload of a name in a bus's table. */
export type EventPayload<P, K> = K extends keyof P ? P[K] : unknown;

export interface MirrorMessage {
  event: DomainEvent;
  sourceLabel: string;
}

interface DomainSpec {
  defaults: BusDefaults;
  // The window event that carries the domain's mirrored events, if any.
  channel?: string;
  // The names the mirror carries: every one that begins with one of these.
  mirroredPrefixes: readonly string[];
}

const fileIdOf = (payload: unknown): unknown =>
  payload && typeof payload === 'object' ? (payload as Record<string, unknown>).fileId : undefined;
const present = (v: unknown) => v !== undefined && v !== null && v !== '';

const SPECS = {
  file: {
    channel: DomainMirror.FILE,
    mirroredPrefixes: ['domain:file-'],
    defaults: {
      aggregateId: (p: unknown) => (present(fileIdOf(p)) ? 'file:' + String(fileIdOf(p)) : 'file-list:device'),
      version: (_p: unknown, now: number) => now,
    },
  },
  transcription: {
    channel: DomainMirror.TRANSCRIPTION,
    mirroredPrefixes: ['domain:transcription-', 'domain:local-transcription-model-'],
    defaults: {
      aggregateId: (p: unknown) =>
        present(fileIdOf(p)) ? 'transcription:' + String(fileIdOf(p)) : 'transcription:settings',
      version: (_p: unknown, now: number) => now,
    },
  },
  summary: {
    channel: DomainMirror.SUMMARY,
    mirroredPrefixes: ['domain:summary-'],
    defaults: {
      aggregateId: (p: unknown) => (present(fileIdOf(p)) ? 'summary:' + String(fileIdOf(p)) : 'summary:module'),
      version: (_p: unknown, now: number) => now,
    },
  },
  auth: {
    channel: DomainMirror.AUTH,
    // The login dialog's requests ("domain:login-modal-…") stay in their window.
    mirroredPrefixes: ['domain:auth-'],
    defaults: { aggregateId: () => 'auth', version: () => 1 },
  },
  import: {
    mirroredPrefixes: [],
    defaults: {
      aggregateId: (p: unknown) => 'import:' + String((p as Record<string, unknown> | undefined)?.taskId ?? ''),
      version: (p: unknown, now: number) => {
        const v = (p as Record<string, unknown> | undefined)?.updatedAt;
        return typeof v === 'number' ? v : now;
      },
    },
  },
} satisfies Record<string, DomainSpec>;

export type DomainName = keyof typeof SPECS;

const mirrors = (spec: DomainSpec, eventType: string) => spec.mirroredPrefixes.some((p) => eventType.startsWith(p));

export class DomainBus<P extends object = object> {
  private readonly bus: EventBus;
  private mirrorStarted: Promise<void> | undefined;

  constructor(
    readonly domain: DomainName,
    private readonly spec: DomainSpec,
    private readonly transport: WindowTransport,
  ) {
    this.bus = new EventBus(spec.defaults);
  }

  /** The domain form: the bus's defaults, then the mirror for a mirrored type. */
  publish<K extends EventName<P>>(eventType: K, payload: EventPayload<P, K>, options: PublishOptions = {}): DomainEvent<EventPayload<P, K>> {
    const record = this.bus.publish(eventType, payload, options) as DomainEvent<EventPayload<P, K>>;
    if (this.spec.channel && mirrors(this.spec, eventType) && options.broadcast !== false) {
      const message: MirrorMessage = { event: record, sourceLabel: this.transport.ownLabel() };
      this.transport.emit(this.spec.channel, message).catch((e) => {
        logError('[event-center] mirror send failed eventType=' + eventType + ' message=' + String(e));
      });
    }
    return record;
  }

  /** Publishes an existing record unchanged; never mirrored again. */
  publishRecord(record: DomainEvent): DomainEvent {
    return this.bus.publishRecord(record);
  }

  subscribe<K extends EventName<P>>(eventType: K, handler: (event: DomainEvent<EventPayload<P, K>>) => void): () => void {
    return this.bus.subscribe(eventType, handler as (event: DomainEvent) => void);
  }

  /** Listens to the domain's channel once per window; concurrent and later
   *  calls share the first start. */
  startMirror(): Promise<void> {
    if (!this.spec.channel) return Promise.resolve();
    const channel = this.spec.channel;
    this.mirrorStarted ??= this.transport
      .listen<MirrorMessage>(channel, (message) => {
        if (!message || !isDomainEvent(message.event)) return;
        if (message.sourceLabel === this.transport.ownLabel()) return;
        if (!mirrors(this.spec, message.event.eventType)) return;
        this.bus.publishRecord(message.event);
      })
      .then(
        () => undefined,
        (e) => {
          this.mirrorStarted = undefined;
          throw e;
        },
      );
    return this.mirrorStarted;
  }
}

/** One window's buses. */
export interface DomainBuses {
  file: DomainBus<FileEvents>;
  transcription: DomainBus<TranscriptionEvents>;
  summary: DomainBus<SummaryEvents>;
  auth: DomainBus<AuthEvents>;
  import: DomainBus<ImportEvents>;
}

/** One bus per domain, over the window's transport. */
export function createDomainBuses(transport: WindowTransport): DomainBuses {
  return {
    file: new DomainBus('file', SPECS.file, transport),
    transcription: new DomainBus('transcription', SPECS.transcription, transport),
    summary: new DomainBus('summary', SPECS.summary, transport),
    auth: new DomainBus('auth', SPECS.auth, transport),
    import: new DomainBus('import', SPECS.import, transport),
  };
}
