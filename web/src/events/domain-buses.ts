// The per-domain buses of a window (files, transcription, summary, auth,
// import) with their defaults, and their mirrors to the other windows.
//
// Guaranteed: a mirrored type published here is sent to every window as
// {event, sourceLabel} without waiting; a window publishes a mirrored record
// from another window once, unchanged, and drops its own copy by label.
// Thread rule: a page has one thread; handlers run inside publish.
import { DomainMirror } from '../native/names';
import { logError } from '../native/log';
import { nativeTransport, type WindowTransport } from '../native/window-transport';
import { isDomainEvent, type DomainEvent } from './domain-event';
import { EventBus, type BusDefaults, type DomainHandler, type PublishOptions } from './event-bus';

export const FileEventType = {
  CREATED: 'domain:file-created',
  UPDATED: 'domain:file-updated',
  DELETED: 'domain:file-deleted',
  RENAMED: 'domain:file-renamed',
  PARAMS_CHANGED: 'domain:file-params-changed',
} as const;

export const AuthEventType = {
  SIGNED_IN: 'domain:auth-signed-in',
  SESSION_RESTORED: 'domain:auth-session-restored',
  LOGGED_OUT: 'domain:auth-logged-out',
  IDENTITIES_CHANGED: 'domain:auth-identities-changed',
  PROFILE_CHANGED: 'domain:auth-profile-changed',
  DELETED: 'domain:auth-deleted',
  LOGIN_MODAL_OPEN_REQUESTED: 'domain:login-modal-open-requested',
  LOGIN_MODAL_CLOSE_REQUESTED: 'domain:login-modal-close-requested',
} as const;

export const ImportEventType = {
  STARTED: 'domain:import-started',
  COMPLETED: 'domain:import-completed',
  FAILED: 'domain:import-failed',
  CANCELLED: 'domain:import-cancelled',
} as const;

export interface MirrorMessage {
  event: DomainEvent;
  sourceLabel: string;
}

interface DomainSpec {
  defaults: BusDefaults;
  // The window event that carries the domain's mirrored events, if any.
  channel?: string;
  isMirrored(eventType: string): boolean;
}

const fileIdOf = (payload: unknown): unknown =>
  payload && typeof payload === 'object' ? (payload as Record<string, unknown>).fileId : undefined;
const present = (v: unknown) => v !== undefined && v !== null && v !== '';

const fileTypes = new Set<string>(Object.values(FileEventType));
const mirroredAuthTypes = new Set<string>([
  AuthEventType.SIGNED_IN,
  AuthEventType.SESSION_RESTORED,
  AuthEventType.LOGGED_OUT,
  AuthEventType.IDENTITIES_CHANGED,
  AuthEventType.PROFILE_CHANGED,
  AuthEventType.DELETED,
]);

const SPECS = {
  file: {
    channel: DomainMirror.FILE,
    isMirrored: (t: string) => fileTypes.has(t),
    defaults: {
      aggregateId: (p: unknown) => (present(fileIdOf(p)) ? 'file:' + String(fileIdOf(p)) : 'file-list:device'),
      version: (_p: unknown, now: number) => now,
    },
  },
  transcription: {
    channel: DomainMirror.TRANSCRIPTION,
    isMirrored: (t: string) => t.startsWith('domain:transcription-') || t.startsWith('domain:local-transcription-model-'),
    defaults: {
      aggregateId: (p: unknown) =>
        present(fileIdOf(p)) ? 'transcription:' + String(fileIdOf(p)) : 'transcription:settings',
      version: (_p: unknown, now: number) => now,
    },
  },
  summary: {
    channel: DomainMirror.SUMMARY,
    isMirrored: (t: string) => t.startsWith('domain:summary-'),
    defaults: {
      aggregateId: (p: unknown) => (present(fileIdOf(p)) ? 'summary:' + String(fileIdOf(p)) : 'summary:module'),
      version: (_p: unknown, now: number) => now,
    },
  },
  auth: {
    channel: DomainMirror.AUTH,
    isMirrored: (t: string) => mirroredAuthTypes.has(t),
    defaults: { aggregateId: () => 'auth', version: () => 1 },
  },
  import: {
    isMirrored: () => false,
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

export class DomainBus {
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
  publish(eventType: string, payload: unknown, options: PublishOptions = {}): DomainEvent {
    const record = this.bus.publish(eventType, payload, options);
    if (this.spec.channel && this.spec.isMirrored(eventType) && options.broadcast !== false) {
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

  subscribe(eventType: string, handler: DomainHandler): () => void {
    return this.bus.subscribe(eventType, handler);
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
        if (!this.spec.isMirrored(message.event.eventType)) return;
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

export type DomainBuses = Record<DomainName, DomainBus>;

/** One bus per domain for this window. */
export function createDomainBuses(transport: WindowTransport = nativeTransport): DomainBuses {
  return {
    file: new DomainBus('file', SPECS.file, transport),
    transcription: new DomainBus('transcription', SPECS.transcription, transport),
    summary: new DomainBus('summary', SPECS.summary, transport),
    auth: new DomainBus('auth', SPECS.auth, transport),
    import: new DomainBus('import', SPECS.import, transport),
  };
}

// This window's buses (one instance per bus and window), and the named
// domain forms over them.
let windowBuses: DomainBuses | undefined;
export function getWindowBuses(): DomainBuses {
  windowBuses ??= createDomainBuses();
  return windowBuses;
}

export const publishFileEvent = (type: string, payload: unknown, options?: PublishOptions) =>
  getWindowBuses().file.publish(type, payload, options);
export const publishTranscriptionEvent = (type: string, payload: unknown, options?: PublishOptions) =>
  getWindowBuses().transcription.publish(type, payload, options);
export const publishSummaryEvent = (type: string, payload: unknown, options?: PublishOptions) =>
  getWindowBuses().summary.publish(type, payload, options);
export const publishAuthEvent = (type: string, payload: unknown, options?: PublishOptions) =>
  getWindowBuses().auth.publish(type, payload, options);
export const publishImportEvent = (type: string, payload: unknown, options?: PublishOptions) =>
  getWindowBuses().import.publish(type, payload, options);

export const startFileEventMirror = () => getWindowBuses().file.startMirror();
export const startTranscriptionEventMirror = () => getWindowBuses().transcription.startMirror();
export const startSummaryEventMirror = () => getWindowBuses().summary.startMirror();
export const startAuthEventMirror = () => getWindowBuses().auth.startMirror();
